// The conversion interface: plain functions over an opaque converter handle,
// the front end's one boundary to the engine.
#pragma once

#include <cstdint>

#include "converter/converter.h"
#include "converter/converter_option.h"

namespace morvenda::converter {

// A handle is pointer-sized: positive for a live converter, a negative
// ConverterResult from a failed open, 0 for none.
using ConverterHandle = intptr_t;

// Opens path with the two password texts (a null one is empty); the second
// argument reaches the document as its owner password, the third as its
// user password. Gives a handle, or FileMissing, DocumentDamaged or
// PasswordRefused with no converter left behind. Exhausted memory while
// opening gives DocumentDamaged.
ConverterHandle OpenConverter(const char* path, const char* ownerPassword,
                              const char* userPassword);

// Ok, PageFailed, Cancelled or NoHandle. Exhausted memory on the page gives
// PageFailed and leaves the handle usable.
int ConvertPageToFile(ConverterHandle handle, int pageNumber, const char* name);

// Ok, or NoHandle.
int CloseConverter(ConverterHandle handle);

// Ok, NoHandle or UnknownOption. text serves OutputFolder and BaseName;
// value the others (CancelNotify and CancelQuery carry a function pointer in
// it, so it is pointer-sized); value2 only the accepted id 40.
int SetConverterOption(ConverterHandle handle, ConverterOption option, const char* text,
                       intptr_t value, int value2);

// The document's page count, or NoHandle.
int GetConverterPageCount(ConverterHandle handle);

// The converter behind a handle, or null; for tests and diagnostics.
Converter* FindConverter(ConverterHandle handle);

}  // namespace morvenda::converter
