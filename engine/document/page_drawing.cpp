// Drawing one page: the device accepts it, the box of the page (or of a pixel
// slice) is worked out for the combined rotation, the content interpreter
// runs over the page's contents, and the page's annotations are drawn on top.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/content/annotations.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/output_device.h"
#include "engine/document/document_catalog.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_page.h"
#include "engine/document/value.h"

namespace morvenda::document {

namespace {

// The annotations go on top of the content, through the same interpreter;
// widgets get new appearances first when the form asks for them.
void DrawAnnotations(XrefTable* xref, const PdfValue& annotations,
                     content::ContentInterpreter* interpreter, content::OutputDevice* device,
                     bool printing, DocumentCatalog* catalog) {
  content::AnnotationList list(xref, catalog, annotations);
  const PdfDict* form = list.Form();
  PdfValue needAppearances;
  if (form != nullptr && form->ValueFor("NeedAppearances", &needAppearances)->IsBool() &&
      needAppearances.GetBool()) {
    list.ComposeFormAppearances(form);
  }
  if (list.Count() == 0) return;
  if (ActiveEngineSettings != nullptr && ActiveEngineSettings->DebugTraceEnabled()) {
    std::printf("***** Annotations\n");
    std::fflush(stdout);
  }
  for (int i = 0; i < list.Count(); ++i) list.At(i)->RenderAppearance(interpreter, printing);
  device->FlushOutput();
}

}  // namespace

void PdfPage::Draw(content::OutputDevice* device, double hResolution, double vResolution,
                   int rotate, bool useMediaBox, bool crop, bool printing, DocumentCatalog* catalog,
                   content::AbortCheck abortCheck, void* abortData) {
  DrawSlice(device, hResolution, vResolution, rotate, useMediaBox, crop, -1, -1, -1, -1, printing,
            catalog, abortCheck, abortData);
}

void PdfPage::DrawSlice(content::OutputDevice* device, double hResolution, double vResolution,
                        int rotate, bool useMediaBox, bool crop, int sliceX, int sliceY,
                        int sliceWidth, int sliceHeight, bool printing, DocumentCatalog* catalog,
                        content::AbortCheck abortCheck, void* abortData) {
  if (!device->AcceptPageSlice(this, hResolution, vResolution, rotate, useMediaBox, crop, sliceX,
                               sliceY, sliceWidth, sliceHeight, printing, catalog, abortCheck,
                               abortData)) {
    return;
  }
  // Every later step divides by the resolutions.
  if (!(hResolution > 0) || !(vResolution > 0) || !std::isfinite(hResolution) ||
      !std::isfinite(vResolution)) {
    ReportError(-1, "page %d: resolution %g x %g cannot be drawn", number_, hResolution,
                vResolution);
    return;
  }
  // Any requested rotation folds into 0..359 (in 64 bits, so an extreme
  // request cannot overflow).
  int64_t combined = (int64_t{rotate} + Rotation()) % 360;
  if (combined < 0) combined += 360;
  int rotation = static_cast<int>(combined);

  bool downwardY = device->HasDownwardYAxis();
  PageBox box;
  bool cropFlag = crop;
  ComputeSliceBox(hResolution, vResolution, rotation, useMediaBox, downwardY, sliceX, sliceY,
                  sliceWidth, sliceHeight, &box, &cropFlag);

  if (ActiveEngineSettings != nullptr && ActiveEngineSettings->DebugTraceEnabled()) {
    const PageBox& media = MediaBox();
    const PageBox& cropBox = CropBox();
    std::printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", media.x1, media.y1, media.x2, media.y2);
    std::printf("***** CropBox = ll:%g,%g ur:%g,%g\n", cropBox.x1, cropBox.y1, cropBox.x2,
                cropBox.y2);
    std::printf("***** Rotate = %d\n", Rotation());
    std::fflush(stdout);
  }

  content::ContentInterpreter interpreter(
      xref_, device, number_, attributes_->ResourcesDict(), hResolution, vResolution, box,
      cropFlag ? &CropBox() : nullptr, rotation, abortCheck, abortData);
  PdfValue contents;
  contents_.Resolve(xref_, &contents);
  if (!contents.IsNull()) {
    interpreter.PushGraphicsState();
    interpreter.Run(contents, true);
    interpreter.PopGraphicsState();
  }
  PdfValue annotations;
  annotations_.Resolve(xref_, &annotations);
  DrawAnnotations(xref_, annotations, &interpreter, device, printing, catalog);
}

void PdfPage::ComputeSliceBox(double hResolution, double vResolution, int rotation,
                              bool useMediaBox, bool downwardY, int sliceX, int sliceY,
                              int sliceWidth, int sliceHeight, PageBox* box, bool* crop) const {
  const PageBox& reference = useMediaBox ? MediaBox() : CropBox();
  if (sliceWidth < 0 || sliceHeight < 0) {
    *box = reference;
    if (!useMediaBox) *crop = false;  // the box itself already crops
    return;
  }
  double kx = 72.0 / hResolution;
  double ky = 72.0 / vResolution;
  double x0 = kx * sliceX;
  double x1 = kx * (static_cast<double>(sliceX) + sliceWidth);
  double y0 = ky * sliceY;
  double y1 = ky * (static_cast<double>(sliceY) + sliceHeight);
  const PageBox& b = reference;
  switch (rotation) {
    case 90:
      if (downwardY) {
        *box = PageBox{b.x1 + y0, b.y1 + x0, b.x1 + y1, b.y1 + x1};
      } else {
        *box = PageBox{b.x2 - y1, b.y1 + x0, b.x2 - y0, b.y1 + x1};
      }
      break;
    case 180:
      if (downwardY) {
        *box = PageBox{b.x2 - x1, b.y1 + y0, b.x2 - x0, b.y1 + y1};
      } else {
        *box = PageBox{b.x2 - x1, b.y2 - y1, b.x2 - x0, b.y2 - y0};
      }
      break;
    case 270:
      if (downwardY) {
        *box = PageBox{b.x2 - y1, b.y2 - x1, b.x2 - y0, b.y2 - x0};
      } else {
        *box = PageBox{b.x1 + y0, b.y2 - x1, b.x1 + y1, b.y2 - x0};
      }
      break;
    default:
      if (downwardY) {
        *box = PageBox{b.x1 + x0, b.y2 - y1, b.x1 + x1, b.y2 - y0};
      } else {
        *box = PageBox{b.x1 + x0, b.y1 + y0, b.x1 + x1, b.y1 + y1};
      }
      break;
  }
}

}  // namespace morvenda::document
