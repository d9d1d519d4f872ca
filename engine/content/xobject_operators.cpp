// The XObject operator Do: image XObjects (and the image half of inline
// images) handed to the device with their colour maps and masks, and form
// XObjects run in their own space and clip, as groups when they ask for it.
#include <algorithm>
#include <memory>

#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pdf_function.h"
#include "engine/content/image_color_map.h"
#include "engine/content/image_data_streams.h"
#include "engine/content/number_conversion.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/jpx_decoder.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteStream;
using document::ImageColorModel;
using document::ObjectRef;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// Decoded samples one image (or mask) may have. Devices pull rows and never
// hold a whole image, but a few damaged bytes must not send one reading and
// converting billions of samples.
constexpr int64_t kMaxImageSamples = int64_t{512} << 20;

// An entry under its full name or, when absent, its inline abbreviation.
PdfValue* LookUpImageEntry(const PdfDict* dict, const char* full, const char* shortName,
                           PdfValue* out) {
  // The full name wins when both are present, and a null value under it counts as absent. A null
  // shortName turns the fallback off.
  if (dict->ValueFor(full, out)->IsNull() && shortName != nullptr) dict->ValueFor(shortName, out);
  return out;
}

// Bytes of data as stored: height rows of (width x components x bits + 7) / 8.
// -1 when a size is not positive or the samples pass the budget (no product
// below can overflow: width x height < 2^62 and the budget bounds the rest).
int64_t ImageDataBytes(int width, int height, int components, int bits) {
  if (width < 1 || height < 1 || components < 1 || bits < 1) return -1;
  const int64_t pixels = int64_t{width} * height;
  // Dividing the budget instead of multiplying the pixels keeps the test free of overflow. With 3
  // components the limit is 536870912 / 3 = 178956970 pixels.
  if (pixels > kMaxImageSamples / components) return -1;
  // Each row is padded to a whole byte: 10 pixels of 3 one-bit components are 30 bits, and (30 +
  // 7) / 8 gives 4 bytes.
  const int64_t rowBytes = (int64_t{width} * components * bits + 7) / 8;
  return rowBytes * height;
}

bool IsSupportedDepth(int bits) { return (bits >= 1 && bits <= 8) || bits == 16; }

// The invert flag of a one-bit mask: a Decode array starting with the integer
// 1 inverts, another array or none does not; any other value is invalid.
bool ReadMaskInvert(const PdfValue& decode, bool* invert) {
  *invert = false;
  if (decode.IsNull()) return true;
  if (!decode.IsArray()) return false;
  // [1 0] inverts, while [0 1] and an empty array do not. A first element that is not an integer
  // leaves the flag false without making the mask invalid.
  if (decode.ArrayLength() > 0) {
    PdfValue first;
    decode.GetArray()->ValueAt(0, &first);
    *invert = first.IsInt() && first.GetInt() == 1;
  }
  return true;
}

// The image's colour space: a resource name resolved, an absent one taken
// from the colour model the data itself declares. Null when there is none.
std::unique_ptr<ColorSpace> ImageColorSpace(const ResourceScope* scope, const PdfValue& value,
                                            ImageColorModel model) {
  // Only a missing entry falls back on the model. Callers that pass None therefore get null for it
  // and reject the image.
  if (value.IsNull()) {
    switch (model) {
      case ImageColorModel::Gray:
        return std::make_unique<DeviceGraySpace>();
      case ImageColorModel::Rgb:
        return std::make_unique<DeviceRgbSpace>();
      case ImageColorModel::Cmyk:
        return std::make_unique<DeviceCmykSpace>();
      case ImageColorModel::None:
        break;
    }
    return nullptr;
  }
  // The resources are asked first, so an entry there takes precedence over a space known by its
  // name alone. A name they do not resolve goes to CreateFromValue as it is.
  if (value.IsName()) {
    PdfValue resolved;
    scope->FindColorSpace(value.GetName(), &resolved);
    if (!resolved.IsNull()) return ColorSpace::CreateFromValue(resolved);
  }
  return ColorSpace::CreateFromValue(value);
}

// Colour-key ranges (minimum, maximum per component) from a Mask array: only
// its first 64 elements count, and fewer than two numbers per component give
// no key at all (the device reads a pair for every component). Samples of 16
// bits reach the device as their high bytes, and so do the ranges.
bool ReadColorKey(const PdfValue& mask, int components, int bits, int* ranges) {
  const int needed = 2 * components;
  // The cap matches the size of the caller's array, so needed <= available also keeps the writes
  // to ranges inside it. An RGB image needs 6 numbers, a CMYK image 8.
  const int available = std::min(mask.ArrayLength(), 2 * kMaxColorComponents);
  if (available < needed) return false;
  PdfValue element;
  for (int i = 0; i < needed; ++i) {
    mask.GetArray()->ValueAt(i, &element);
    if (!element.IsNumber()) return false;
    int value = ClampToInt32(element.GetNumber());
    // 65535 becomes 255 and 4660 becomes 18. A negative bound stays negative instead of turning
    // into 0, which is a real sample value.
    if (bits == 16) value = value < 0 ? -1 : value >> 8;
    ranges[i] = value;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Do

void ContentInterpreter::ExecutePaintXObject(PdfValue* operands, int) {
  const char* name = operands[0].GetName();
  PdfValue xobject;
  if (!scope_->FindXObject(name, &xobject, CurrentStreamPosition())) return;
  if (!xobject.IsStream()) {
    ReportError(CurrentStreamPosition(), "XObject '%s' is not a stream (%s)", name,
                xobject.KindName());
    return;
  }
  PdfDict* dict = xobject.GetStream()->FetchDict();
  PdfValue subtype;
  // A stream without a dictionary leaves subtype null and is reported below as having none. Past
  // that test dict is known to be non-null, which the PS branch relies on.
  if (dict != nullptr) dict->ValueFor("Subtype", &subtype);
  if (!subtype.IsName()) {
    ReportError(CurrentStreamPosition(), "XObject '%s' has no subtype", name);
    return;
  }
  if (subtype.IsName("Image")) {
    if (!device_->WantsNonTextContent()) return;
    // FindXObject gave the resolved stream; this second lookup gets the entry as written, so that
    // the device can be told which object the image came from.
    PdfValue reference;
    scope_->FindXObjectReference(name, &reference, CurrentStreamPosition());
    DrawImageXObject(&reference, xobject.GetStream(), false);
  } else if (subtype.IsName("Form")) {
    PdfValue reference;
    scope_->FindXObjectReference(name, &reference, CurrentStreamPosition());
    // Only a form that is an indirect object has a number to hand over. A device that takes forms
    // by reference gets just that number, and the content is not run here.
    if (reference.IsRef() && device_->CanDrawFormsByReference()) {
      device_->DrawFormByReference(reference.GetRefNumber(), reference.GetRefGeneration());
    } else {
      // The object number lets NestedRunAllowed recognise the form if its own content draws it
      // again.
      DrawFormXObject(xobject, reference.IsRef() ? reference.GetRef() : ObjectRef{});
    }
  } else if (subtype.IsName("PS")) {
    PdfValue level1;
    dict->ValueFor("Level1", &level1);
    device_->HandlePostScriptXObject(&xobject, level1.IsStream() ? &level1 : nullptr);
  } else {
    ReportError(CurrentStreamPosition(), "XObject '%s' has the unknown subtype '%s'", name,
                subtype.GetName());
  }
}

// ---------------------------------------------------------------------------
// Images

bool ContentInterpreter::PaintStencilWithPattern(ByteStream* stream, int width, int height,
                                                 bool invert, bool inlineImage) {
  // Returning false means nothing was painted, and DrawImageXObject then paints the stencil the
  // ordinary way. That covers fills that are not patterns, devices without interest in graphics
  // and a full save stack, since the stencil clip needs a save that can end it.
  const ColorSpace* fill = state_->FillColorSpace();
  if (fill == nullptr || fill->GetKind() != ColorSpaceKind::Pattern ||
      state_->FillPattern() == nullptr || !device_->WantsNonTextContent() ||
      saveDepth_ >= kMaxSaveDepth) {
    return false;
  }
  // As text in a pattern colour: the stencil narrows the drawing and the
  // pattern fills the image's square, inside a save that ends both.
  PushGraphicsState();
  const bool clipped =
      device_->ClipToStencilMask(state_, stream, width, height, invert, inlineImage);
  if (clipped) {
    // An image occupies the unit square of its space, so this square covers the whole stencil. The
    // path is emptied before, so that no earlier segments join the square, and after, so that the
    // square is not left behind as the current path.
    state_->ClearPath();
    GraphicsPath* path = state_->Path();
    path->StartAt(0, 0);
    path->AppendLine(1, 0);
    path->AppendLine(1, 1);
    path->AppendLine(0, 1);
    path->CloseLast();
    PaintWithPattern(state_->FillPattern(), false, false);
    state_->ClearPath();
  }
  PopGraphicsState();
  return clipped;
}

// Gives the byte count of the samples as stored, or -1 when the image is rejected. The checks that
// reject an image all come before the device call, so a rejected image leaves no partial drawing.
// Opacity is chosen in a fixed order: soft mask (or the JPX data's own channel), colour-key array,
// mask stream, none.
int64_t ContentInterpreter::DrawImageXObject(const PdfValue* reference, ByteStream* stream,
                                             bool inlineImage) {
  const int64_t position = CurrentStreamPosition();
  auto invalid = [position](const char* why) -> int64_t {
    ReportError(position, "invalid image parameters (%s)", why);
    return -1;
  };
  auto badSize = [position]() -> int64_t {
    ReportError(position, "bad image size");
    return -1;
  };
  PdfDict* dict = stream->FetchDict();
  if (dict == nullptr) return invalid("no dictionary");

  int bits = 0;
  ImageColorModel model = ImageColorModel::None;
  // Data that declares its own depth overrides BitsPerComponent: the dictionary is consulted only
  // while bits is still 0. The model matters only when the dictionary has no ColorSpace.
  stream->ProbeImageParams(&bits, &model);

  PdfValue width, height, imageMask, bitsValue, decode;
  LookUpImageEntry(dict, "Width", "W", &width);
  LookUpImageEntry(dict, "Height", "H", &height);
  LookUpImageEntry(dict, "ImageMask", "IM", &imageMask);
  LookUpImageEntry(dict, "BitsPerComponent", "BPC", &bitsValue);
  LookUpImageEntry(dict, "Decode", "D", &decode);
  if (!width.IsInt() || !height.IsInt()) return invalid("width and height");
  const int w = width.GetInt();
  const int h = height.GetInt();
  if (!imageMask.IsNull() && !imageMask.IsBool()) return invalid("image mask flag");
  const bool isMask = imageMask.IsBool() && imageMask.GetBool();
  if (bits == 0) {
    if (bitsValue.IsInt()) {
      bits = bitsValue.GetInt();
    } else if (bitsValue.IsNull() && isMask) {
      // A mask may leave its depth out, because 1 is the only depth it can have. Any other image
      // needs the entry.
      bits = 1;
    } else {
      return invalid("bits per component");
    }
  }

  if (isMask) {
    if (bits != 1) return invalid("an image mask has 1 bit per sample");
    bool invert = false;
    if (!ReadMaskInvert(decode, &invert)) return invalid("mask decode");
    const int64_t bytes = ImageDataBytes(w, h, 1, 1);
    if (bytes < 0) return badSize();
    if (!PaintStencilWithPattern(stream, w, h, invert, inlineImage)) {
      device_->PaintStencilMask(state_, reference, stream, w, h, invert, inlineImage);
    }
    // An image counts as one operator per pixel up to 1000: 20 x 30 adds 600, 100 x 100 adds 1000.
    // The 64-bit product cannot overflow, and the cap makes the cast to int lossless.
    operatorCount_ += static_cast<int>(std::min<int64_t>(int64_t{w} * h, 1000));
    return bytes;
  }

  if (!IsSupportedDepth(bits)) return invalid("bits per component");
  PdfValue spaceValue;
  LookUpImageEntry(dict, "ColorSpace", "CS", &spaceValue);
  std::unique_ptr<ColorSpace> space = ImageColorSpace(scope_, spaceValue, model);
  if (space == nullptr) return invalid("colour space");
  // Read now, because space is moved into the colour map below and is empty afterwards.
  const int components = space->ComponentCount();
  const int64_t bytes = ImageDataBytes(w, h, components, bits);
  if (bytes < 0) return badSize();
  // Maps and devices work on 8-bit samples; 16-bit data goes through its
  // high bytes.
  const int sampleBits = bits == 16 ? 8 : bits;
  ImageColorMap colorMap(sampleBits, decode, std::move(space));
  if (!colorMap.IsOk()) return invalid("decode array and colour space do not fit");
  std::unique_ptr<HighByteSampleFilter> reduced;
  // data is what the device reads; stream stays the original, which the JPX test further down
  // needs. The filter is owned by this function and so outlives the device call that pulls rows
  // through it.
  ByteStream* data = stream;
  if (bits == 16) {
    reduced = std::make_unique<HighByteSampleFilter>(stream, false);
    data = reduced.get();
  }

  PdfValue softMask, mask;
  if (!inlineImage) dict->ValueFor("SMask", &softMask);
  // Inline images are asked for Mask too, but only an array counts for them; a stream there is
  // ignored and the image is painted without a mask.
  dict->ValueFor("Mask", &mask);
  // JPX data may carry its own opacity channel (SMaskInData); it is the soft
  // mask when the dictionary names none.
  std::unique_ptr<ByteStream> jpxOpacity;
  if (!inlineImage && !softMask.IsStream() && stream->ReportKind() == document::StreamKind::Jpx) {
    PdfValue inData;
    dict->ValueFor("SMaskInData", &inData);
    if (inData.IsInt() && inData.GetInt() != 0) {
      // The cast is valid only because ReportKind has just said Jpx. If no opacity stream comes
      // back, the image goes on to the Mask entry as if SMaskInData were absent.
      jpxOpacity.reset(static_cast<document::JpxDecoder*>(stream)->MakeOpacityStream());
    }
  }

  if (jpxOpacity != nullptr) {
    PdfValue defaultDecode;
    defaultDecode.SetNull();
    // The opacity channel is read as 8-bit gray with the default decoding, and it has the image's
    // own size, so w and h are passed twice.
    ImageColorMap maskMap(8, defaultDecode, std::make_unique<DeviceGraySpace>());
    device_->PaintImageWithSoftMask(state_, reference, data, w, h, &colorMap, jpxOpacity.get(), w,
                                    h, &maskMap);
  } else if (softMask.IsStream()) {
    ByteStream* maskStream = softMask.GetStream();
    PdfDict* maskDict = maskStream->FetchDict();
    if (maskDict == nullptr) return invalid("soft mask dictionary");
    PdfValue maskWidth, maskHeight, maskBits, maskSpaceValue, maskDecode;
    LookUpImageEntry(maskDict, "Width", "W", &maskWidth);
    LookUpImageEntry(maskDict, "Height", "H", &maskHeight);
    LookUpImageEntry(maskDict, "BitsPerComponent", "BPC", &maskBits);
    LookUpImageEntry(maskDict, "ColorSpace", "CS", &maskSpaceValue);
    LookUpImageEntry(maskDict, "Decode", "D", &maskDecode);
    // The depth must be given here: unlike the image itself, the mask's data is not probed for it.
    if (!maskWidth.IsInt() || !maskHeight.IsInt() || !maskBits.IsInt()) {
      return invalid("soft mask sizes");
    }
    const int mw = maskWidth.GetInt();
    const int mh = maskHeight.GetInt();
    const int mbits = maskBits.GetInt();
    if (!IsSupportedDepth(mbits)) return invalid("soft mask bits per component");
    std::unique_ptr<ColorSpace> maskSpace =
        maskSpaceValue.IsNull() ? nullptr
                                : ImageColorSpace(scope_, maskSpaceValue, ImageColorModel::None);
    // A soft mask holds one gray value per sample, so a missing colour space is refused as well as
    // any kind but DeviceGray. This is also why one component is assumed in the size check below.
    if (maskSpace == nullptr || maskSpace->GetKind() != ColorSpaceKind::DeviceGray) {
      return invalid("soft mask colour space");
    }
    // The mask has its own size, which need not match the image's. Its byte count is only tested;
    // the value returned at the end is that of the image.
    if (ImageDataBytes(mw, mh, 1, mbits) < 0) return badSize();
    ImageColorMap maskMap(mbits == 16 ? 8 : mbits, maskDecode, std::move(maskSpace));
    if (!maskMap.IsOk()) return invalid("soft mask decode array");
    std::unique_ptr<HighByteSampleFilter> reducedMask;
    ByteStream* maskData = maskStream;
    // The same reduction as for the image, decided by the mask's own depth: an 8-bit image may
    // have a 16-bit mask and the other way round.
    if (mbits == 16) {
      reducedMask = std::make_unique<HighByteSampleFilter>(maskStream, false);
      maskData = reducedMask.get();
    }
    device_->PaintImageWithSoftMask(state_, reference, data, w, h, &colorMap, maskData, mw, mh,
                                    &maskMap);
  } else if (mask.IsArray()) {
    int ranges[2 * kMaxColorComponents] = {};
    // The original bits go in, not sampleBits: ReadColorKey has to see 16 to shift the ranges down
    // to the high bytes the device compares.
    if (ReadColorKey(mask, components, bits, ranges)) {
      device_->PaintImage(state_, reference, data, w, h, &colorMap, ranges, inlineImage);
    } else {
      ReportError(position, "colour-key mask needs %d numbers; ignored", 2 * components);
      // A bad key does not reject the image; it is painted in full, with no colour left out.
      device_->PaintImage(state_, reference, data, w, h, &colorMap, nullptr, inlineImage);
    }
  } else if (mask.IsStream() && !inlineImage) {
    ByteStream* maskStream = mask.GetStream();
    PdfDict* maskDict = maskStream->FetchDict();
    if (maskDict == nullptr) return invalid("mask dictionary");
    PdfValue maskWidth, maskHeight, maskFlag, maskDecode;
    LookUpImageEntry(maskDict, "Width", "W", &maskWidth);
    LookUpImageEntry(maskDict, "Height", "H", &maskHeight);
    LookUpImageEntry(maskDict, "ImageMask", "IM", &maskFlag);
    LookUpImageEntry(maskDict, "Decode", "D", &maskDecode);
    if (!maskWidth.IsInt() || !maskHeight.IsInt()) return invalid("mask sizes");
    // The mask stream must declare itself an image mask. Its depth is never looked up, and the
    // size check takes one bit per sample.
    if (!maskFlag.IsBool() || !maskFlag.GetBool()) return invalid("mask is not an image mask");
    bool invert = false;
    if (!ReadMaskInvert(maskDecode, &invert)) return invalid("mask decode");
    const int mw = maskWidth.GetInt();
    const int mh = maskHeight.GetInt();
    if (ImageDataBytes(mw, mh, 1, 1) < 0) return badSize();
    device_->PaintImageWithMask(state_, reference, data, w, h, &colorMap, maskStream, mw, mh,
                                invert);
  } else {
    device_->PaintImage(state_, reference, data, w, h, &colorMap, nullptr, inlineImage);
  }
  operatorCount_ += static_cast<int>(std::min<int64_t>(int64_t{w} * h, 1000));
  return bytes;
}

// ---------------------------------------------------------------------------
// Forms

bool ContentInterpreter::ReadFormGeometry(PdfDict* dict, int64_t position, const char* what,
                                          FormGeometry* out) {
  PdfValue value;
  // Another form type is only reported; the form is still drawn by the rules of type 1.
  if (!dict->ValueFor("FormType", &value)->IsNull() && !(value.IsInt() && value.GetInt() == 1)) {
    ReportError(position, "unknown form type in %s", what);
  }
  // The box is required because RunForm clips to it and passes it to the device as the bounds of a
  // group.
  if (!ReadFirstNumbers(*dict->ValueFor("BBox", &value), 4, out->box)) {
    ReportError(position, "%s without a bounding box; not drawn", what);
    return false;
  }
  // An absent Matrix, or one that is not an array, is passed over without a report and leaves
  // out->matrix as it was. An array that fails is replaced in full, so that nothing of the failed
  // read remains.
  if (dict->ValueFor("Matrix", &value)->IsArray() && !ReadFirstNumbers(value, 6, out->matrix)) {
    ReportError(position, "%s matrix is not six numbers; identity used", what);
    const double identityMatrix[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identityMatrix, identityMatrix + 6, out->matrix);
  }
  dict->ValueFor("Resources", &out->resources);
  return true;
}

void ContentInterpreter::DrawFormXObject(const PdfValue& form, ObjectRef identity) {
  const int64_t position = CurrentStreamPosition();
  PdfDict* dict = form.IsStream() ? form.GetStream()->FetchDict() : nullptr;
  if (dict == nullptr) {
    ReportError(position, "form XObject without a dictionary");
    return;
  }
  FormGeometry geometry;
  if (!ReadFormGeometry(dict, position, "form XObject", &geometry)) return;
  const double* box = geometry.box;
  const double* matrix = geometry.matrix;
  const PdfValue& resources = geometry.resources;
  PdfValue value;

  bool group = false;
  bool isolated = false;
  bool knockout = false;
  std::unique_ptr<ColorSpace> blendingSpace;
  PdfValue groupValue;
  if (dict->ValueFor("Group", &groupValue)->IsDict()) {
    const PdfDict* groupDict = groupValue.GetDict();
    // A group of another kind is ignored and the form is drawn as plain content.
    if (groupDict->ValueFor("S", &value)->IsName("Transparency")) {
      group = true;
      if (!groupDict->ValueFor("CS", &value)->IsNull()) {
        blendingSpace = ColorSpace::CreateFromValue(value);
      }
      // ValueFor overwrites value, so each flag must be tested before the next lookup. Anything
      // but a boolean counts as false.
      isolated = groupDict->ValueFor("I", &value)->IsBool() && value.GetBool();
      knockout = groupDict->ValueFor("K", &value)->IsBool() && value.GetBool();
    }
  }
  // The blending space is only lent for the run; this function keeps it until RunForm returns. The
  // alpha, transfer and backdrop arguments matter only to soft masks, so they are off here.
  RunForm(form, resources.IsDict() ? resources.GetDict() : nullptr, matrix, box, group, false,
          blendingSpace.get(), isolated, knockout, false, nullptr, nullptr, identity);
}

bool ContentInterpreter::NestedRunAllowed(const PdfValue& content, ObjectRef identity) const {
  // The depth limit stops long chains of different streams, which the identity test below cannot
  // catch.
  if (static_cast<int>(runStack_.size()) >= kMaxNestedRuns) {
    ReportError(CurrentStreamPosition(), "content nested more than %d levels deep; not drawn",
                kMaxNestedRuns);
    return false;
  }
  const void* stream = content.IsStream() ? content.GetStream() : nullptr;
  // Only streams still running are compared, so a form may be drawn many times in a row. When form
  // A draws B and B draws A, A is still on the stack and the second A is refused.
  for (const RunningStream& running : runStack_) {
    // Two tests are needed: the object number recognises an object even if it was fetched again as
    // another stream, and the pointer recognises a stream that came without a reference.
    bool sameObject = identity.number > 0 && running.ref.number == identity.number &&
                      running.ref.generation == identity.generation;
    if (sameObject || (stream != nullptr && running.stream == stream)) {
      ReportError(CurrentStreamPosition(), "content stream draws itself; not drawn again");
      return false;
    }
  }
  return true;
}

bool ContentInterpreter::RunForm(const PdfValue& form, PdfDict* resources, const double* matrix,
                                 const double* box, bool transparencyGroup, bool softMask,
                                 ColorSpace* blendingSpace, bool isolated, bool knockout,
                                 bool alpha, PdfFunc* transfer, const ComponentColor* backdrop,
                                 ObjectRef identity) {
  // Refused before any state changes, so a false result leaves nothing to undo. Beyond this point
  // the scope and the save are entered in order and left in reverse at the end.
  if (!NestedRunAllowed(form, identity)) return false;
  const bool asGroup = transparencyGroup || softMask;

  EnterResourceScope(resources);
  PushGraphicsState();
  // Taken after the push, so that the clean-up loop closes the form's own saves but not the one
  // made here.
  const int formSaveDepth = saveDepth_;
  const int formIgnoredSaves = ignoredSaves_;
  state_->ClearPath();

  // The box is given in the form's space, so the matrix has to be in place before the clip path is
  // built.
  state_->ComposeMatrix(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  device_->ApplyMatrixChange(state_, matrix);

  BuildRectanglePath(box[0], box[1], box[2], box[3]);
  state_->NarrowClipToPath();
  device_->ClipToPath(state_);
  state_->ClearPath();

  if (asGroup) {
    // The content of a group is drawn with neutral settings, because the outer ones apply to the
    // finished group. With an outer opacity of 0.5, content drawn at 0.5 and composited at 0.5
    // would end up at 0.25.
    if (state_->blendMode != BlendMode::Normal) {
      state_->blendMode = BlendMode::Normal;
      device_->ApplyBlendMode(state_);
    }
    if (state_->FillOpacity() != 1) {
      state_->SetFillOpacity(1);
      device_->ApplyFillOpacity(state_);
    }
    if (state_->StrokeOpacity() != 1) {
      state_->SetStrokeOpacity(1);
      device_->ApplyStrokeOpacity(state_);
    }
    device_->RemoveSoftMask(state_);
    device_->BeginGroup(state_, box, blendingSpace, isolated, knockout, softMask);
  }

  // Patterns used inside the form live in the form's space.
  const AffineMatrix outerBase = baseMatrix_;
  baseMatrix_ = state_->Matrix();
  // The group is open and the base matrix switched while the content runs. The clean-up after it
  // must come before EndGroup and the final pop, which expect the form's own state to be current.
  RunNested(form, identity);
  // Saves the form left open are closed here, so that its matrix and clip
  // do not leak into the content after it.
  while (ignoredSaves_ > formIgnoredSaves || saveDepth_ > formSaveDepth) PopGraphicsState();

  if (asGroup) device_->EndGroup(state_);
  baseMatrix_ = outerBase;
  PopGraphicsState();
  LeaveResourceScope();

  // This waits for the pop: state_ is the surrounding state again, so a soft mask stays in force
  // for the content that follows, and a group is composited with the outer blend mode and opacity
  // that were set aside above.
  if (softMask) {
    // Used as the backdrop when the caller gives none.
    ComponentColor none;
    device_->InstallSoftMask(state_, box, alpha, transfer, backdrop != nullptr ? *backdrop : none);
  } else if (transparencyGroup) {
    device_->CompositeGroup(state_, box);
  }
  return true;
}

}  // namespace morvenda::content
