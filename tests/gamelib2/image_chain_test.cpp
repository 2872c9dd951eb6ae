// Render -> read back -> flip -> crop -> convert -> texture with mipmaps, on a test shape: the steps that turn a
// rendered model into a hard-edged icon.
#include "gl_fixture.h"

#include <cmath>

using gl2test::Frame;
using gl2test::render;

namespace {

// An "L": a bar down the left, a foot along the bottom, plus a faint strip along the top that the crop drops.
void drawShape() {
    DrawRectangle(0, 0, 96, 3, Color{255, 255, 255, 100});
    DrawRectangle(20, 10, 10, 30, Color{200, 40, 40, 255});
    DrawRectangle(30, 30, 30, 10, Color{200, 40, 40, 255});
}

TEST(ImageChain, RenderedShapeBecomesACroppedUprightTexture) {
    RenderTexture2D rt = LoadRenderTexture(96, 64);
    ASSERT_NE(rt.id, 0u);
    BeginTextureMode(rt);
    ClearBackground(BLANK);
    drawShape();
    EndTextureMode();
    Image img = LoadImageFromTexture(rt.texture);
    UnloadRenderTexture(rt);
    ASSERT_NE(img.data, nullptr);
    ASSERT_EQ(img.width, 96);
    ASSERT_EQ(img.height, 64);

    ImageFlipVertical(&img);  // render targets come back bottom row first
    Rectangle box = GetImageAlphaBorder(img, 0.5f);
    EXPECT_EQ(box.x, 20.0f);
    EXPECT_EQ(box.y, 10.0f);
    EXPECT_EQ(box.width, 40.0f);
    EXPECT_EQ(box.height, 30.0f);
    ImageAlphaCrop(&img, 0.5f);
    ImageFormat(&img, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    ASSERT_EQ(img.width, 40);
    ASSERT_EQ(img.height, 30);
    Color* px = (Color*)img.data;
    EXPECT_EQ(px[0].a, 255);                     // top of the bar, top-left
    EXPECT_EQ(px[39].a, 0);                      // top-right: empty
    EXPECT_EQ(px[29 * 40 + 39].a, 255);          // end of the foot, bottom-right
    EXPECT_EQ(px[0].r, 200);
    for (int i = 0; i < 40 * 30; i++) {
        px[i].r = px[i].g = px[i].b = 255;
        px[i].a = px[i].a >= 128 ? 255 : 0;
    }

    Texture2D tex = LoadTextureFromImage(img);
    UnloadImage(img);
    ASSERT_NE(tex.id, 0u);
    EXPECT_EQ(tex.width, 40);
    EXPECT_EQ(tex.height, 30);
    EXPECT_EQ(tex.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(tex.mipmaps, 1);
    GenTextureMipmaps(&tex);
    EXPECT_EQ(tex.mipmaps, 6);  // 40 -> 20 -> 10 -> 5 -> 2 -> 1
    SetTextureFilter(tex, TEXTURE_FILTER_TRILINEAR);

    // Drawn back at its own size, the icon reproduces the shape's pixels, upright.
    Frame f;
    render(64, 48, [&] { DrawTexture(tex, 5, 4, WHITE); }, f);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 64; x++) {
            int sx = x - 5 + 20, sy = y - 4 + 10;  // position in the original render
            bool bar = sx >= 20 && sx < 30 && sy >= 10 && sy < 40;
            bool foot = sx >= 30 && sx < 60 && sy >= 30 && sy < 40;
            ASSERT_EQ(f.covered(x, y), bar || foot) << x << "," << y;
            if (bar || foot) {
                ASSERT_EQ(f.at(x, y).r, 255);
            }
        }
    }
    // Drawn at a quarter of its size the mipmapped icon still shows, over the foot's corner.
    Frame small;
    render(32, 32, [&] { DrawTextureEx(tex, Vector2{0, 0}, 0, 0.25f, WHITE); }, small);
    EXPECT_GT(small.at(1, 6).a, 100);
    EXPECT_EQ(small.at(9, 0).a, 0);
    UnloadTexture(tex);
}

TEST(ImageChain, TextureFromImageKeepsFormatAndSize) {
    Image g = GenImageGradientRadial(64, 64, 0.0f, WHITE, BLANK);
    Texture2D t = LoadTextureFromImage(g);
    UnloadImage(g);
    ASSERT_NE(t.id, 0u);
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 64);
    EXPECT_EQ(t.mipmaps, 1);
    Frame f;
    render(64, 64, [&] { DrawTexture(t, 0, 0, WHITE); }, f);
    // Drawn over a transparent target with alpha blending: the centre is opaque white, the rim empty.
    EXPECT_EQ(f.at(32, 32).a, 255);
    EXPECT_EQ(f.at(0, 0).a, 0);
    UnloadTexture(t);

    Image empty{};
    Texture2D none = LoadTextureFromImage(empty);
    EXPECT_EQ(none.id, 0u);
}

}  // namespace
