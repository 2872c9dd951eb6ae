// The lit programs' point lights: the grid of the static lights over the town, the frame's
// lights in the grid programs' slots, and the lights each draw is given.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/render/renderer.h"
#include "rlgl.h"

namespace gfx {

namespace {

constexpr int kLightGridUnit = 13;
// Cells of 1.5 m, coarser where a map's town would need more than this many.
constexpr float kLightGridCell = 1.5f;
constexpr int kLightGridMaxCells = 96 * 1024;
// Bodies and items stand on the highest roofs: the grid reaches this far above the town.
constexpr float kLightGridHeadroom = 3.0f;

// A set of slots as the shader's four 32-bit words, slot 0 in the lowest bit of the first.
void maskWords(const LightMask& m, uint32_t out[4]) {
    out[0] = (uint32_t)m.bits[0];
    out[1] = (uint32_t)(m.bits[0] >> 32);
    out[2] = (uint32_t)m.bits[1];
    out[3] = (uint32_t)(m.bits[1] >> 32);
}

// Sets an "ivec4" mask uniform (the shader reads the same bits as unsigned).
void setMask(Shader s, int loc, const LightMask& m) {
    uint32_t words[4];
    maskWords(m, words);
    int values[4];
    std::memcpy(values, words, sizeof values);
    SetShaderValue(s, loc, values, SHADER_UNIFORM_IVEC4);
}

}  // namespace

void Renderer::releaseLightGrid() {
    if (lightGridTexture_ != 0) glDeleteTextures(1, &lightGridTexture_);
    lightGridTexture_ = 0;
    lightGrid_ = LightGrid{};
    lightGridStatics_.clear();
    lightGridTownVersion_ = -1;
}

void Renderer::prepareLightGrid() {
    std::vector<Vector4> wanted;
    for (size_t i = 0; i < statics.size() && i < (size_t)kMaxGridLights; i++)
        wanted.push_back({statics[i].pos.x, statics[i].pos.y, statics[i].pos.z, statics[i].radius});
    const auto same = [](const Vector4& a, const Vector4& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    };
    if (lightGridTownVersion_ == townVersion_ && wanted.size() == lightGridStatics_.size() &&
        std::equal(wanted.begin(), wanted.end(), lightGridStatics_.begin(), same))
        return;
    releaseLightGrid();
    lightGridStatics_ = wanted;
    lightGridTownVersion_ = townVersion_;
    Bounds area;
    for (const TownChunk& c : townChunks) {
        if (c.bounds.empty()) continue;
        area.add(c.bounds.lo);
        area.add(c.bounds.hi);
    }
    if (wanted.empty() || area.empty() || lit.id == 0) return;
    area.hi.y += kLightGridHeadroom;
    lightGrid_ = buildLightGrid(area, lightGridCell(area, kLightGridCell, kLightGridMaxCells), wanted.data(),
                                (int)wanted.size());
    std::vector<uint32_t> texels(lightGrid_.masks.size() * 4);
    for (size_t i = 0; i < lightGrid_.masks.size(); i++) maskWords(lightGrid_.masks[i], &texels[i * 4]);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
    glGenTextures(1, &lightGridTexture_);
    glBindTexture(GL_TEXTURE_3D, lightGridTexture_);
    // An integer texture is complete only without filtering or mipmaps.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA32UI, lightGrid_.nx, lightGrid_.ny, lightGrid_.nz, 0, GL_RGBA_INTEGER,
                 GL_UNSIGNED_INT, texels.data());
    glBindTexture(GL_TEXTURE_3D, (GLuint)previous);
}

void Renderer::layoutSlots(const int* staticIndex) {
    std::fill(slotPositions_, slotPositions_ + slotCount_, Vector4{0, 0, 0, 0});
    std::fill(slotColors_, slotColors_ + slotCount_, Vector4{0, 0, 0, 0});
    slotsGathered_ = LightMask{};
    slotsMoving_ = LightMask{};
    const int fixed = lightGrid_.empty() ? 0 : (int)lightGridStatics_.size();
    auto held = [&](int j) { return staticIndex[j] >= 0 && staticIndex[j] < fixed; };
    int moving = 0;
    for (int j = 0; j < lightCount; j++) moving += held(j) ? 0 : 1;
    gridThisFrame_ = fixed > 0 && fixed + moving <= kMaxGridLights;
    // Statics come first in gathered order, in the order of their index, so slots keep it.
    int next = gridThisFrame_ ? fixed : 0;
    slotCount_ = next;
    for (int j = 0; j < lightCount; j++) {
        const bool inGrid = gridThisFrame_ && held(j);
        const int slot = inGrid ? staticIndex[j] : next++;
        slotPositions_[slot] = framePositions[j];
        slotColors_[slot] = frameColors[j];
        slotsGathered_.set(slot);
        if (!inGrid) slotsMoving_.set(slot);
        slotCount_ = std::max(slotCount_, slot + 1);
    }
}

void Renderer::uploadProgramFrame(LitProgram& p) {
    if (!p.grid) {
        uploadFrameUniforms(p.shader, p.locs, framePositions, frameColors);
        p.lights = allLights(lightCount);
        return;
    }
    uploadFrameUniforms(p.shader, p.locs, slotPositions_, slotColors_);
    if (slotCount_ > 0) {
        SetShaderValueV(p.shader, p.locs.lights, slotPositions_, SHADER_UNIFORM_VEC4, slotCount_);
        SetShaderValueV(p.shader, p.locs.lightCols, slotColors_, SHADER_UNIFORM_VEC4, slotCount_);
    }
    // The glow in the air runs the draw's slots when it is in the lit draws.
    const int air = glowDeferred_ ? 0 : 1;
    SetShaderValue(p.shader, p.locs.airCount, &air, SHADER_UNIFORM_INT);
    setMask(p.shader, p.locs.movingLights, slotsMoving_);
    setMask(p.shader, p.locs.drawLights, slotsGathered_);
    p.lights = slotsGathered_;
    const bool on = lightGridOn && gridThisFrame_;
    const float xf[4] = {lightGrid_.origin.x, lightGrid_.origin.y, lightGrid_.origin.z, 1.0f / lightGrid_.cell};
    const int size[3] = {on ? lightGrid_.nx : 0, on ? lightGrid_.ny : 0, on ? lightGrid_.nz : 0};
    SetShaderValue(p.shader, p.locs.lightGridXf, xf, SHADER_UNIFORM_VEC4);
    SetShaderValue(p.shader, p.locs.lightGridSize, size, SHADER_UNIFORM_IVEC3);
    glActiveTexture(GL_TEXTURE0 + kLightGridUnit);
    glBindTexture(GL_TEXTURE_3D, lightGridTexture_);
    glActiveTexture(GL_TEXTURE0);
}

LightMask Renderer::slotsFor(const Bounds* box) const {
    // The same choice as useLights, made over the slots.
    LightMask want;
    for (int j = 0; j < slotCount_; j++) {
        if (!slotsGathered_.has(j)) continue;
        const bool reaches = lightsLimited_                          ? lightReaches(slotPositions_[j], lightReach_)
                             : (!glowDeferred_ || box == nullptr) ? true
                                                                  : lightReaches(slotPositions_[j], *box);
        if (reaches) want.set(j);
    }
    return want;
}

Renderer::LitProgram& Renderer::programWithLights(int index, const Bounds* box) {
    LitProgram& p = readyProgram(patternPrograms[(size_t)index]);
    if (!p.grid) {
        useLights(p.shader, p.locs, p.lights, box);
        return p;
    }
    const LightMask want = slotsFor(box);
    if (want.count() < kGridMinLights && p.plainTwin >= 0) {
        LitProgram& plain = readyProgram(patternPrograms[(size_t)p.plainTwin]);
        useLights(plain.shader, plain.locs, plain.lights, box);
        return plain;
    }
    if (want != p.lights) {
        setMask(p.shader, p.locs.drawLights, want);
        p.lights = want;
    }
    return p;
}

}  // namespace gfx
