#include "converter/conversion_interface.h"

#include <memory>
#include <new>
#include <vector>

#include "engine/document/memory.h"

namespace morvenda::converter {

namespace {

// Live converters by handle - 1. A handle is an index rather than an
// address, so a stale or made-up handle is recognised instead of followed.
std::vector<std::unique_ptr<Converter>>& ConverterTable() {
  static std::vector<std::unique_ptr<Converter>> table;
  return table;
}

ConverterHandle AddToTable(std::unique_ptr<Converter> converter) {
  auto& table = ConverterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr) {
      table[i] = std::move(converter);
      return static_cast<ConverterHandle>(i + 1);
    }
  }
  table.push_back(std::move(converter));
  return static_cast<ConverterHandle>(table.size());
}

int Code(ConverterResult result) { return static_cast<int>(result); }

}  // namespace

Converter* FindConverter(ConverterHandle handle) {
  auto& table = ConverterTable();
  if (handle <= 0 || static_cast<size_t>(handle) > table.size()) return nullptr;
  return table[static_cast<size_t>(handle) - 1].get();
}

ConverterHandle OpenConverter(const char* path, const char* ownerPassword,
                              const char* userPassword) {
  const char* owner = ownerPassword != nullptr ? ownerPassword : "";
  const char* user = userPassword != nullptr ? userPassword : "";
  // One file that exhausts memory must not end the batch: it fails like a
  // damaged document, and the converter it made goes away with the stack.
  try {
    auto converter = std::make_unique<Converter>();
    ConverterResult result = converter->Open(path, owner, user);
    if (result != ConverterResult::Ok) {
      converter->CloseDocument();
      return Code(result);
    }
    return AddToTable(std::move(converter));
  } catch (const document::GMemException&) {
    return Code(ConverterResult::DocumentDamaged);
  } catch (const std::bad_alloc&) {
    return Code(ConverterResult::DocumentDamaged);
  }
}

int ConvertPageToFile(ConverterHandle handle, int pageNumber, const char* name) {
  Converter* converter = FindConverter(handle);
  if (converter == nullptr) return Code(ConverterResult::NoHandle);
  try {
    return Code(converter->ConvertPage(pageNumber, name));
  } catch (const document::GMemException&) {
    return Code(ConverterResult::PageFailed);
  } catch (const std::bad_alloc&) {
    return Code(ConverterResult::PageFailed);
  }
}

int CloseConverter(ConverterHandle handle) {
  Converter* converter = FindConverter(handle);
  if (converter == nullptr) return Code(ConverterResult::NoHandle);
  converter->CloseDocument();
  ConverterTable()[static_cast<size_t>(handle) - 1].reset();
  return Code(ConverterResult::Ok);
}

int GetConverterPageCount(ConverterHandle handle) {
  Converter* converter = FindConverter(handle);
  if (converter == nullptr) return Code(ConverterResult::NoHandle);
  return converter->GetPageCount();
}

int SetConverterOption(ConverterHandle handle, ConverterOption option, const char* text,
                       intptr_t value, int value2) {
  (void)value2;  // only id 40 takes it, without effect
  Converter* converter = FindConverter(handle);
  if (converter == nullptr) return Code(ConverterResult::NoHandle);
  // The numeric options are ints; a pointer-sized value is cut to one, as
  // the callers pass ints there.
  const int number = static_cast<int>(value);
  switch (static_cast<int>(option)) {
    case static_cast<int>(ConverterOption::OutputFolder):
      converter->SetOutputFolder(text);
      break;
    case static_cast<int>(ConverterOption::BaseName):
      converter->SetBaseName(text);
      break;
    case static_cast<int>(ConverterOption::Zoom):
      converter->SetZoom(number);
      break;
    case static_cast<int>(ConverterOption::FillColor):
      converter->SetFillColor(number);
      break;
    case static_cast<int>(ConverterOption::Format):
      converter->SetFormat(number);
      break;
    case static_cast<int>(ConverterOption::BitsPerPixel):
      converter->SetBitsPerPixel(number);
      break;
    case static_cast<int>(ConverterOption::XResolution):
      converter->SetXResolution(number);
      break;
    case static_cast<int>(ConverterOption::YResolution):
      converter->SetYResolution(number);
      break;
    case static_cast<int>(ConverterOption::JpegQuality):
      converter->SetJpegQuality(number);
      break;
    case static_cast<int>(ConverterOption::Compression):
      converter->SetCompression(number);
      break;
    case static_cast<int>(ConverterOption::MultiPageTiff):
      converter->SetMultiPageTiff(number);
      break;
    case static_cast<int>(ConverterOption::Grayscale):
      converter->SetGrayscale(number);
      break;
    case static_cast<int>(ConverterOption::OutputWidth):
      converter->SetOutputWidth(number);
      break;
    case static_cast<int>(ConverterOption::OutputHeight):
      converter->SetOutputHeight(number);
      break;
    case static_cast<int>(ConverterOption::Rotation):
      converter->SetRotation(number);
      break;
    case static_cast<int>(ConverterOption::DrawText):
      converter->SetDrawText(number);
      break;
    case static_cast<int>(ConverterOption::CancelNotify):
      converter->SetCancelNotify(reinterpret_cast<CancelNotifyFunction>(value));
      break;
    case static_cast<int>(ConverterOption::CancelQuery):
      converter->SetCancelQuery(reinterpret_cast<CancelQueryFunction>(value));
      break;
    case 40:
    case 93:
      break;
    default:
      return Code(ConverterResult::UnknownOption);
  }
  return Code(ConverterResult::Ok);
}

}  // namespace morvenda::converter
