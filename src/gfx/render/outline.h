#pragma once
// Screen-space outlines round the other players and the guns waiting on pads: the game draws a mask
// between begin and end; apply lays a dark line, a distance-scaled coloured band and a white line
// round pad guns over the screen.

#include "raylib.h"

namespace gfx {

class Outline {
public:
    bool enabled = true;
    float width = 3.0f;  // band, pixels at 900 rows
    float gap = 1.5f;    // dark line, pixels at 900 rows
    Color color{235, 45, 40, 255};

    Shader shader{};
    int locTexel = -1, locWidth = -1, locGap = -1, locColor = -1;
    RenderTexture2D mask{};
    int maskWidth = 0, maskHeight = 0;

    void init();
    void begin();
    void end();
    void apply();
    void shutdown();

    // Mask colour of a player at a distance from the camera: red carries the band's width factor.
    static Color scale(float distance);
    // The band and the dark line in pixels for a mask height.
    float bandPixels(int rows) const { return (float)rows * width / 900.0f; }
    float gapPixels(int rows) const { return (float)rows * gap / 900.0f; }
};

}  // namespace gfx
