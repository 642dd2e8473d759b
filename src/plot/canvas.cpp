// The cairo surface of each format, the font through FreeType, and text as the figures set it.
#include "plot/canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include <cmath>
#include <csetjmp>
#include <vector>

#include "base/text.h"

namespace zk::plot {
namespace {

// The font stays loaded from one picture to the next: FreeType's face must outlive every cairo
// object that was made from it, and cairo keeps some of them in caches.
struct LoadedFont {
  std::string bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
};
LoadedFont Font;

void ReleaseFont() {
  if (Font.cairoFace != nullptr) cairo_font_face_destroy(Font.cairoFace);
  Font.cairoFace = nullptr;
  // Only when cairo has let go of its caches may the face go.
  cairo_debug_reset_static_data();
  if (Font.face != nullptr) FT_Done_Face(Font.face);
  Font.face = nullptr;
  if (Font.library != nullptr) FT_Done_FreeType(Font.library);
  Font.library = nullptr;
  Font.bytes.clear();
}

std::string UseFont(std::string_view file) {
  if (Font.cairoFace != nullptr && Font.bytes == file) return "";
  ReleaseFont();
  if (file.empty()) return "the font file is empty";
  Font.bytes = std::string(file);
  if (FT_Init_FreeType(&Font.library) != 0) {
    Font.library = nullptr;
    return "FreeType cannot start";
  }
  const FT_Error failed =
      FT_New_Memory_Face(Font.library, reinterpret_cast<const FT_Byte*>(Font.bytes.data()),
                         static_cast<FT_Long>(Font.bytes.size()), 0, &Font.face);
  if (failed != 0 || !FT_IS_SCALABLE(Font.face)) {
    if (failed == 0) FT_Done_Face(Font.face);
    Font.face = nullptr;
    ReleaseFont();
    return "the font file is no TrueType or OpenType font";
  }
  Font.cairoFace = cairo_ft_font_face_create_for_ft_face(Font.face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_status(Font.cairoFace) != CAIRO_STATUS_SUCCESS) {
    ReleaseFont();
    return "cairo cannot use the font";
  }
  return "";
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

// The picture as an RGB PNG. cairo's own writer chooses filters row by row and compresses hard:
// with one filter and a lighter level a figure's whole run takes a third less time, for a file
// 4 to 9 % larger.
bool EncodePng(cairo_surface_t* surface, std::string& out) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (pixels == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = pixels + y * stride;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // cairo keeps a pixel as one 32-bit word, 0xXXRRGGBB: in memory on this machine B, G, R, X.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// cairo stops drawing altogether at a text that is not UTF-8, and shows a box for a control
// character: names from old files and titles from any terminal come through as characters.
std::string PrintableText(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = NextUtf8(text, at);
    if (c == kNotUtf8) {
      AppendUtf8(out, 0xFFFD);
    } else if (c < 32 || c == 127) {
      out += ' ';
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

void ReleaseCaches() {
  ReleaseFont();
}

Canvas::Canvas(ImageFormat format, double width, double height, std::string_view fontFile)
    : format_(format) {
  error_ = UseFont(fontFile);
  if (!error_.empty()) return;
  switch (format) {
    case ImageFormat::kSvg:
      surface_ = cairo_svg_surface_create_for_stream(Append, &bytes_, width, height);
      cairo_svg_surface_set_document_unit(surface_, CAIRO_SVG_UNIT_PT);
      break;
    case ImageFormat::kPdf:
      surface_ = cairo_pdf_surface_create_for_stream(Append, &bytes_, width, height);
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "ZORNIKAT");
      break;
    case ImageFormat::kPng:
      // No alpha channel: the figure lies on white, and a reader should not see a checkerboard.
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                            static_cast<int>(height));
      break;
  }
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    error_ = std::string("cairo cannot make the picture: ") +
             cairo_status_to_string(cairo_surface_status(surface_));
    return;
  }
  cr_ = cairo_create(surface_);
  cairo_set_font_face(cr_, Font.cairoFace);
  // Unhinted, so that text takes the same room in every format and at every size.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
}

Canvas::~Canvas() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

double Canvas::TextWidth(std::string_view text, double size) {
  const std::string printable = PrintableText(text);
  cairo_set_font_size(cr_, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, printable.c_str(), &extents);
  return extents.x_advance;
}

double Canvas::TextHeight(double size) {
  cairo_set_font_size(cr_, size);
  cairo_font_extents_t extents;
  cairo_font_extents(cr_, &extents);
  return extents.ascent + extents.descent;
}

Box Canvas::TextBox(std::string_view text, double size, double x, double y, Align align) {
  const double w = TextWidth(text, size);
  const double h = TextHeight(size);
  const double left = x - align.h * w;
  const double top = y - align.v * h;
  return {left, top, left + w, top + h};
}

void Canvas::Text(std::string_view text, double size, double x, double y, Align align, double angle,
                  double halo, bool word) {
  const std::string printable = PrintableText(text);
  if (printable.empty()) return;
  if (word) texts_.push_back(printable);
  cairo_set_font_size(cr_, size);
  cairo_font_extents_t font;
  cairo_font_extents(cr_, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, printable.c_str(), &extents);
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_rotate(cr_, -angle);
  const double left = -align.h * extents.x_advance;
  const double baseline = -align.v * (font.ascent + font.descent) + font.ascent;
  if (halo > 0) {
    cairo_pattern_t* ink = cairo_pattern_reference(cairo_get_source(cr_));
    cairo_move_to(cr_, left, baseline);
    cairo_text_path(cr_, printable.c_str());
    cairo_set_source_rgba(cr_, 1, 1, 1, 0.85);
    cairo_set_line_width(cr_, halo);
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
    cairo_set_source(cr_, ink);
    cairo_pattern_destroy(ink);
  }
  cairo_move_to(cr_, left, baseline);
  cairo_show_text(cr_, printable.c_str());
  cairo_restore(cr_);
}

void Canvas::SetColor(const Rgb& c, double alpha) {
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha);
}

void Canvas::SetStroke(Stroke stroke, double width, double unit) {
  cairo_set_line_width(cr_, width);
  switch (stroke) {
    case Stroke::kSolid:
      cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
      break;
    case Stroke::kDashed: {
      const double dashes[] = {5.5 * unit, 3.5 * unit};
      cairo_set_dash(cr_, dashes, 2, 0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
      break;
    }
    case Stroke::kDotted: {
      const double dashes[] = {0, 2.6 * unit};
      cairo_set_dash(cr_, dashes, 2, 0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
      break;
    }
  }
}

std::string Canvas::Finish() {
  if (!error_.empty() || cr_ == nullptr) return "";
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    error_ = std::string("cairo: ") + cairo_status_to_string(cairo_status(cr_));
    return "";
  }
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (format_ == ImageFormat::kPng) {
    if (!EncodePng(surface_, bytes_)) status = CAIRO_STATUS_WRITE_ERROR;
  } else {
    cairo_surface_finish(surface_);
    status = cairo_surface_status(surface_);
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error_ = std::string("cairo: ") + cairo_status_to_string(status);
    return "";
  }
  return std::move(bytes_);
}

}  // namespace zk::plot
