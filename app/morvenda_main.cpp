// The morvenda program: the converter front end's entry over argv.
#include "converter/program_entry.h"

int main(int argc, char** argv) { return morvenda::converter::ProgramMain(argc, argv); }
