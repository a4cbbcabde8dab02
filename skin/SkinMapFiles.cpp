#include "SkinMapFiles.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dbsf::skin {

namespace {

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Glyphs 3 wide and 5 high for the colour bar's numbers.
const std::array<const char*, 15> kGlyphs = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111",
    "000000000000010",  // .
    "111100101101111",  // G
    "000101101011110",  // y (rough)
    "000000111000000",  // -
    "000111101111100",  // e
};
int GlyphIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  switch (c) {
    case '.': return 10;
    case 'G': return 11;
    case 'y': return 12;
    case '-': return 13;
    case 'e': return 14;
    default: return -1;
  }
}

class Image {
 public:
  Image(int w, int h) : m_w(w), m_h(h), m_rgb(static_cast<std::size_t>(w) * h * 3, 255) {}
  void Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    unsigned char* p = &m_rgb[(static_cast<std::size_t>(y) * m_w + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // Text at (x, y), its glyphs scaled by 2.
  void Text(int x, int y, const std::string& text, Rgb c) {
    for (char ch : text) {
      const int g = GlyphIndex(ch);
      if (g >= 0) {
        for (int row = 0; row < 5; ++row) {
          for (int col = 0; col < 3; ++col) {
            if (kGlyphs[static_cast<std::size_t>(g)][row * 3 + col] != '1') continue;
            for (int dy = 0; dy < 2; ++dy)
              for (int dx = 0; dx < 2; ++dx) Set(x + 2 * col + dx, y + 2 * row + dy, c);
          }
        }
      }
      x += 8;
    }
  }
  int Width() const { return m_w; }
  int Height() const { return m_h; }
  const unsigned char* Row(int y) const { return &m_rgb[static_cast<std::size_t>(y) * m_w * 3]; }

 private:
  int m_w, m_h;
  std::vector<unsigned char> m_rgb;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

std::string Encode(const Image& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::string();
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.Height(); ++y) png_write_row(png, const_cast<png_bytep>(image.Row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

Rgb DoseColour(double f) {
  static const std::array<Rgb, 5> anchors = {{{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  if (!(f > 0)) return anchors[0];
  if (f >= 1) return anchors[4];
  const double x = f * 4;
  const int i = std::min(3, static_cast<int>(x));
  const double t = x - i;
  const auto mix = [&](unsigned char a, unsigned char b) {
    return static_cast<unsigned char>(std::lround(a + (b - a) * t));
  };
  const Rgb& a = anchors[static_cast<std::size_t>(i)];
  const Rgb& b = anchors[static_cast<std::size_t>(i) + 1];
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

std::string SkinMapCsv(const SkinMap& map) {
  std::string out = "u_cm,x_cm,y_cm,z_cm,dose_gy\n";
  for (std::size_t r = 0; r < map.Rows(); ++r) {
    for (std::size_t c = 0; c < map.Columns(); ++c) {
      const std::size_t i = r * map.Columns() + c;
      const Vec3& p = map.position[i];
      out += Number(map.column_cm[c]) + ',' + Number(p.x) + ',' + Number(p.y) + ',' + Number(p.z) + ',' +
             Number(map.dose_Gy[i]) + '\n';
    }
  }
  return out;
}

std::string SkinMapNpy(const SkinMap& map) {
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(map.Rows()) + ", " +
                       std::to_string(map.Columns()) + "), }";
  // Magic (6) + version (2) + length (2) + header, padded with blanks to a multiple of 64, ending '\n'.
  const std::size_t total = 10 + header.size() + 1;
  header.append((64 - total % 64) % 64, ' ');
  header += '\n';
  std::string out("\x93NUMPY\x01\x00", 8);
  out += static_cast<char>(header.size() & 0xff);
  out += static_cast<char>((header.size() >> 8) & 0xff);
  out += header;
  for (double v : map.dose_Gy) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xff);
  }
  return out;
}

std::string SkinMapPng(const SkinMap& map) {
  const int cols = static_cast<int>(map.Columns()), rows = static_cast<int>(map.Rows());
  if (cols == 0 || rows == 0) return std::string();
  const int scale = std::max(1, 400 / std::max(cols, rows));
  const int mapW = cols * scale, mapH = rows * scale;
  const int margin = 10, barW = 20, labelW = 90;
  Image image(margin + mapW + margin + barW + labelW, std::max(mapH, 120) + 2 * margin);
  const double peak = map.peak_Gy > 0 ? map.peak_Gy : 1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Rgb colour = DoseColour(map.At(static_cast<std::size_t>(r), static_cast<std::size_t>(c)) / peak);
      const int y0 = margin + (rows - 1 - r) * scale;  // the head (largest y) at the top
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) image.Set(margin + c * scale + dx, y0 + dy, colour);
    }
  }
  // The peak: a white cross with a black outline.
  if (map.peak_Gy > 0) {
    const int pr = static_cast<int>(map.peakIndex / map.Columns()), pc = static_cast<int>(map.peakIndex % map.Columns());
    const int cx = margin + pc * scale + scale / 2, cy = margin + (rows - 1 - pr) * scale + scale / 2;
    for (int d = -8; d <= 8; ++d) {
      for (int w = -1; w <= 1; ++w) {
        image.Set(cx + d, cy + w, w == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
        image.Set(cx + w, cy + d, w == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
      }
    }
  }
  // The colour bar: 0 at the bottom, the peak at the top, five labels in Gy.
  const int barX = margin + mapW + margin, barH = std::max(mapH, 120);
  for (int y = 0; y < barH; ++y) {
    const Rgb colour = DoseColour(1.0 - static_cast<double>(y) / (barH - 1));
    for (int x = 0; x < barW; ++x) image.Set(barX + x, margin + y, colour);
  }
  for (int k = 0; k <= 4; ++k) {
    const double value = map.peak_Gy * k / 4;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    const int y = margin + static_cast<int>(std::lround((barH - 1) * (1.0 - k / 4.0)));
    for (int x = 0; x < 4; ++x) image.Set(barX + barW + x, y, {0, 0, 0});
    image.Text(barX + barW + 6, std::clamp(y - 5, 0, image.Height() - 10), std::string(text) + "Gy", {0, 0, 0});
  }
  return Encode(image);
}

}  // namespace dbsf::skin
