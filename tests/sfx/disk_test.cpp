// The bank through SDL's real device path: the disk driver records what the device plays.
#include "sfx/sfx_detail.h"
#include "sfx_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using namespace sfxtest;
using sfx::Id;

// The loop polls every 5 ms until the sound stops, giving up after 6 s, so a voice that never ends
// fails the energy checks instead of hanging the test.
void waitWhilePlaying(const Sound& s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (IsSoundPlaying(s) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct Energy {
    double left = 0.0;
    double right = 0.0;
};

// Squares are summed per channel of interleaved stereo over frames [fromFrame, toFrame), and the
// loop stops early at the end of the buffer.
Energy energy(const std::vector<float>& pcm, size_t fromFrame, size_t toFrame) {
    Energy e;
    for (size_t f = fromFrame; f < toFrame && 2 * f + 1 < pcm.size(); ++f) {
        e.left += pcm[2 * f] * pcm[2 * f];
        e.right += pcm[2 * f + 1] * pcm[2 * f + 1];
    }
    return e;
}

TEST(BankOnDisk, AShotOnTheLeftAndAHitOnTheRightLandInTheirChannels) {
    sfx::detail::resetForTests();
    const fs::path dir = tempDir("disk");
    const fs::path raw = dir / "mix.raw";
    // SDL's disk driver writes every buffer the device plays into the file given. Both variables
    // must be set before initFrom opens the device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    sfx::detail::initFrom(nullptr);
    ASSERT_TRUE(sfx::detail::gReady);

    // Looking along +z from the origin: +x is on the left.
    const Camera3D cam{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
    sfx::playAt(Id::Shot, {4, 0, 0}, cam, 1.0f, 1.0f, 0.1f);
    waitWhilePlaying(sfx::detail::gBank[static_cast<int>(Id::Shot)].alias[0]);
    sfx::playAt(Id::Hit, {-4, 0, 0}, cam, 1.0f, 1.0f, 0.1f);
    waitWhilePlaying(sfx::detail::gBank[static_cast<int>(Id::Hit)].alias[0]);
    // Waiting a little longer lets the device write out the hit's tail before shutdown closes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    sfx::shutdown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    // The file holds the device stream: interleaved 32-bit float stereo at 44100 Hz.
    std::vector<float> pcm(fs::file_size(raw) / sizeof(float));
    std::ifstream(raw, std::ios::binary)
        .read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(float)));
    size_t first = 0, last = 0;
    for (size_t f = 0; 2 * f + 1 < pcm.size(); ++f) {
        if (pcm[2 * f] != 0.0f || pcm[2 * f + 1] != 0.0f) {
            if (first == 0) first = f;
            last = f;
        }
    }
    // 70560 frames is 1.6 s at 44100 Hz. The shot is judged on its first 60000 frames and the hit
    // on the last 4000, so each stretch holds only one of the two sounds.
    ASSERT_GT(last, first + 70560) << "the whole shot, then the hit";
    const Energy shot = energy(pcm, first, first + 60000);
    const Energy hit = energy(pcm, last - 4000, last + 1);
    std::printf("shot energy left %.2f right %.3f; hit energy left %.4f right %.2f\n", shot.left, shot.right, hit.left,
        hit.right);
    // Each sound must land mostly in its own channel, with at least 50 times the energy of the
    // other.
    EXPECT_GT(shot.left, 10.0);
    EXPECT_GT(shot.left, 50.0 * shot.right);
    EXPECT_GT(hit.right, 1.0);
    EXPECT_GT(hit.right, 50.0 * hit.left);
    fs::remove_all(dir);
}

}  // namespace
