// CPU image operations: radial gradient, flips, alpha crop and pixel-format conversion.
#include "raylib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// Reads one pixel of a row-major R8G8B8A8 image with the top row first; x and y must lie inside
// the image.
Color at(const Image& img, int x, int y) { return ((const Color*)img.data)[y * img.width + x]; }

// Writes one pixel with the same layout and bounds as at.
void put(Image& img, int x, int y, Color c) { ((Color*)img.data)[y * img.width + x] = c; }

TEST(GradientRadial, CentreIsInnerAndRimIsOuter) {
    Image img = GenImageGradientRadial(64, 64, 0.0f, WHITE, BLANK);
    ASSERT_NE(img.data, nullptr);
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 64);
    EXPECT_EQ(img.mipmaps, 1);
    EXPECT_EQ(img.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    Color centre = at(img, 32, 32);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 255);
    EXPECT_EQ(centre.b, 255);
    EXPECT_EQ(centre.a, 255);
    // The radius is 32 pixels from the centre (32,32): the rim and everything beyond it is the outer colour.
    for (Color rim : {at(img, 0, 32), at(img, 32, 0), at(img, 0, 0), at(img, 63, 63)}) {
        EXPECT_EQ(rim.r, 0);
        EXPECT_EQ(rim.a, 0);
    }
    UnloadImage(img);
}

TEST(GradientRadial, AllChannelsFallLinearlyWithDistance) {
    Image img = GenImageGradientRadial(64, 64, 0.0f, WHITE, BLANK);
    // Samples from the centre out to the rim every 4 pixels; for example d = 12 gives
    // (int)(255*0.625) = 159. A tolerance of 1 allows for a different rounding inside the library.
    for (int d = 0; d <= 32; d += 4) {
        Color c = at(img, 32 + d, 32);
        int expected = (int)(255.0f * (1.0f - (float)d / 32.0f));
        EXPECT_NEAR(c.r, expected, 1) << "distance " << d;
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.r, c.b);
        EXPECT_EQ(c.r, c.a);  // colour darkens with alpha, not only alpha
    }
    UnloadImage(img);
}

TEST(GradientRadial, DensityKeepsAnInnerDisc) {
    Image img = GenImageGradientRadial(64, 32, 0.5f, Color{200, 100, 50, 255}, Color{0, 0, 0, 0});
    // radius = 16 (the smaller side); within 8 pixels of the centre the inner colour holds
    EXPECT_EQ(at(img, 32 + 7, 16).r, 200);
    EXPECT_EQ(at(img, 32 + 16, 16).a, 0);
    // The inner colour holds out to 0.5*16 = 8 pixels and fades until 16, so 12 pixels is halfway:
    // 200 becomes 100 and 100 becomes 50.
    Color mid = at(img, 32 + 12, 16);  // halfway through the fall-off
    EXPECT_EQ(mid.r, 100);
    EXPECT_EQ(mid.g, 50);
    UnloadImage(img);
}

TEST(ImageFlip, VerticalReversesRows) {
    // Each pixel stores its own x in red and y in green, so after the flip its value shows which
    // row it came from.
    Image img = GenImageColor(3, 4, BLANK);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++) put(img, x, y, Color{(unsigned char)x, (unsigned char)y, 0, 255});
    ImageFlipVertical(&img);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++) {
            EXPECT_EQ(at(img, x, y).r, x);
            // Row y now holds what was row 3 - y.
            EXPECT_EQ(at(img, x, y).g, 3 - y);
        }
    UnloadImage(img);
}

TEST(ImageFlip, VerticalWorksOnTwoByteFormats) {
    // A hand-built 2x3 gray-alpha image: 2 bytes per pixel and 4 bytes per row, with each byte set
    // to its own offset.
    unsigned char* data = (unsigned char*)std::malloc(2 * 3 * 2);
    for (int i = 0; i < 12; i++) data[i] = (unsigned char)i;
    Image img{data, 2, 3, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA};
    ImageFlipVertical(&img);
    // Whole 4-byte rows trade places, last row first, so the flip uses the format's 2-byte pixel
    // size rather than assuming 4.
    const unsigned char expected[12] = {8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(img.data, expected, 12), 0);
    UnloadImage(img);
}

struct CropCase {
    const char* name;
    int x0, y0, x1, y1;  // opaque box, inclusive; x0 < 0 means no opaque pixel
    unsigned char edgeAlpha;
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class AlphaCropTable : public ::testing::TestWithParam<CropCase> {};

TEST_P(AlphaCropTable, CropsToPixelsAboveThreshold) {
    const CropCase& c = GetParam();
    // Every pixel starts fully transparent, so only the box and the halo can rise above the
    // threshold.
    Image img = GenImageColor(40, 30, Color{255, 255, 255, 0});
    if (c.x0 >= 0) {
        for (int y = c.y0; y <= c.y1; y++)
            for (int x = c.x0; x <= c.x1; x++) put(img, x, y, Color{255, 255, 255, 255});
        // a faint halo around the box: alpha 127 is not above 0.5*255 (127), 128 is
        for (int x = 0; x < 40; x++) put(img, x, 29, Color{255, 255, 255, c.edgeAlpha});
    }
    // The border is measured before cropping because the crop rewrites the image.
    Rectangle border = GetImageAlphaBorder(img, 0.5f);
    ImageAlphaCrop(&img, 0.5f);
    if (c.x0 < 0) {
        EXPECT_EQ(border.width, 0.0f);
        EXPECT_EQ(img.width, 40);  // nothing to keep: the image stays as it was
        EXPECT_EQ(img.height, 30);
    } else if (c.edgeAlpha >= 128) {
        // A halo alpha of 128 clears the threshold, so the bottom row joins the box: the full
        // width survives and the height runs from y0 to row 29, for example 30 - 10 = 20 for
        // haloCounts.
        EXPECT_EQ(img.width, 40);
        EXPECT_EQ(img.height, 30 - c.y0);
    } else {
        EXPECT_EQ(border.x, (float)c.x0);
        EXPECT_EQ(border.y, (float)c.y0);
        EXPECT_EQ(img.width, c.x1 - c.x0 + 1);
        EXPECT_EQ(img.height, c.y1 - c.y0 + 1);
        // The crop starts at the box's top-left pixel and ends at its bottom-right one, so both
        // corners are opaque.
        EXPECT_EQ(at(img, 0, 0).a, 255);
        EXPECT_EQ(at(img, img.width - 1, img.height - 1).a, 255);
    }
    UnloadImage(img);
}

// The cases are a 16x6 box in the middle, a box touching the origin, a single pixel next to a
// faint bottom row, a halo just opaque enough to count, and an image with no opaque pixel.
INSTANTIATE_TEST_SUITE_P(Boxes, AlphaCropTable,
                         ::testing::Values(CropCase{"middle", 5, 7, 20, 12, 127}, CropCase{"corner", 0, 0, 3, 2, 0},
                                           CropCase{"onePixel", 39, 28, 39, 28, 100},
                                           CropCase{"haloCounts", 10, 10, 12, 12, 128},
                                           CropCase{"empty", -1, -1, -1, -1, 0}),
                         [](const ::testing::TestParamInfo<CropCase>& i) { return std::string(i.param.name); });

TEST(ImageFormatConversion, SameFormatLeavesDataUntouched) {
    Image img = GenImageColor(4, 4, Color{1, 2, 3, 4});
    void* before = img.data;
    ImageFormat(&img, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // Converting to the format the image already has keeps the same buffer.
    EXPECT_EQ(img.data, before);
    EXPECT_EQ(at(img, 3, 3).b, 3);
    UnloadImage(img);
}

TEST(ImageFormatConversion, RoundTripsThroughOtherFormats) {
    const int formats[] = {PIXELFORMAT_UNCOMPRESSED_R32G32B32A32, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16};
    for (int f : formats) {
        Image img = GenImageColor(5, 3, BLANK);
        // The channels cover a spread of values (red up to 238, alpha up to 126) that must come
        // back exactly after the round trip.
        for (int i = 0; i < 15; i++) ((Color*)img.data)[i] = Color{(unsigned char)(i * 17), (unsigned char)(255 - i), 128, (unsigned char)(i * 9)};
        ImageFormat(&img, f);
        EXPECT_EQ(img.format, f);
        // 15 pixels at 16 bytes each for 32-bit channels, or 8 bytes each for 16-bit channels.
        EXPECT_EQ(GetPixelDataSize(img.width, img.height, f), f == PIXELFORMAT_UNCOMPRESSED_R32G32B32A32 ? 15 * 16 : 15 * 8);
        ImageFormat(&img, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        for (int i = 0; i < 15; i++) {
            Color c = ((Color*)img.data)[i];
            EXPECT_EQ(c.r, i * 17) << "format " << f;
            EXPECT_EQ(c.g, 255 - i);
            EXPECT_EQ(c.b, 128);
            EXPECT_EQ(c.a, i * 9);
        }
        UnloadImage(img);
    }
}

TEST(ImageFormatConversion, GrayAlphaKeepsAlphaAndLuminance) {
    Image img = GenImageColor(2, 1, Color{255, 255, 255, 77});
    ImageFormat(&img, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA);
    const unsigned char* p = (const unsigned char*)img.data;
    // White converts to a gray of 255, and alpha 77 is carried across unchanged.
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 77);
    // Reading the pixel back spreads the gray over all three colour channels.
    Color back = GetImageColor(img, 1, 0);
    EXPECT_EQ(back.r, 255);
    EXPECT_EQ(back.a, 77);
    UnloadImage(img);
}

TEST(ExportImageToMemory, GivesAPngFileOrNothing) {
    Image img = GenImageColor(3, 2, RED);
    int size = -1;
    unsigned char* png = ExportImageToMemory(img, ".png", &size);
    ASSERT_NE(png, nullptr);
    ASSERT_GT(size, 24);
    EXPECT_EQ(std::memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
    // The first chunk's type follows the 8-byte signature and a 4-byte length; its width and
    // height follow the type as 4-byte big-endian values.
    EXPECT_EQ(std::memcmp(png + 12, "IHDR", 4), 0);
    EXPECT_EQ(png[19], 3);  // width and height, big-endian
    EXPECT_EQ(png[23], 2);
    MemFree(png);
    size = -1;
    // An extension other than .png is expected to give no buffer and a size of 0.
    EXPECT_EQ(ExportImageToMemory(img, ".bmp", &size), nullptr);
    EXPECT_EQ(size, 0);
    UnloadImage(img);
}

}  // namespace
