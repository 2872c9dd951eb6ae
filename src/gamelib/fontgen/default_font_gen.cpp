// Build-time tool: rasterises the printable ASCII range of a TrueType font into C++ source holding the
// library's default font.  Usage: default_font_gen <font.ttf> <pixel height> <output.cpp>
#include "../font_raster.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <font.ttf> <pixel height> <output.cpp>\n", argv[0]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "default_font_gen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> ttf;
    unsigned char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) ttf.insert(ttf.end(), buf, buf + n);
    std::fclose(in);

    int size = std::atoi(argv[2]);
    std::vector<gamelib::RasterGlyph> glyphs;
    if (size <= 0 || !gamelib::rasterizeFont(ttf.data(), (int)ttf.size(), size, nullptr, 0, glyphs)) {
        std::fprintf(stderr, "default_font_gen: %s is not a usable font\n", argv[1]);
        return 1;
    }

    std::string outPath = argv[3];
    std::string tmpPath = outPath + ".tmp";
    std::FILE* out = std::fopen(tmpPath.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "default_font_gen: cannot write %s\n", tmpPath.c_str());
        return 1;
    }
    std::string name = argv[1];
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);

    std::fprintf(out, "// Generated at build time by default_font_gen from %s at %d px. Do not edit.\n", name.c_str(), size);
    std::fprintf(out, "#include \"default_font.h\"\n\nnamespace gamelib {\n\n");
    std::fprintf(out, "const int kDefaultFontSize = %d;\n", size);
    std::fprintf(out, "const int kDefaultFontGlyphCount = %d;\n\n", (int)glyphs.size());
    std::fprintf(out, "const DefaultFontGlyph kDefaultFontGlyphs[] = {\n");
    int start = 0;
    for (const auto& g : glyphs) {
        std::fprintf(out, "    {%d, %d, %d, %d, %d, %d, %d},\n", g.codepoint, g.offsetX, g.offsetY, g.advanceX, g.width,
                     g.height, start);
        start += g.width * g.height;
    }
    std::fprintf(out, "};\n\nconst unsigned char kDefaultFontCoverage[] = {\n");
    int col = 0;
    for (const auto& g : glyphs) {
        for (unsigned char c : g.coverage) {
            std::fprintf(out, "%s%d,", col == 0 ? "    " : "", c);
            if (++col == 24) {
                std::fputc('\n', out);
                col = 0;
            }
        }
    }
    // A trailing element keeps the array non-empty even for a font of blank glyphs.
    std::fprintf(out, "%s0\n};\n\n}  // namespace gamelib\n", col == 0 ? "    " : "");
    if (std::fclose(out) != 0 || std::rename(tmpPath.c_str(), outPath.c_str()) != 0) {
        std::fprintf(stderr, "default_font_gen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
