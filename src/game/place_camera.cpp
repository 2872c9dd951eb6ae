// Places the game's camera once a frame: dressing room, replay, death, fixed view, spectator
// or first person, with the field of view, scope, roll and shake that belong to it.
#include <cmath>

#include "game/cameras.h"
#include "game/game.h"

namespace game {

// The fov, scope and roll easing runs before the replay, death, fixed-view and spectator branches,
// so those values keep moving while another camera is shown. Only the dressing room returns before
// any of it and freezes them. `f` is also built before the branches because the death camera aims
// with it.
void Game::placeCamera(float dt) {
    if (dressing) {
        placeDressingCamera();
        return;
    }
    const sim::PlayerState& own = client->own;
    const bool alive = (own.flags & sim::PlayerFlag::Alive) != 0;
    const bool sliding = (own.flags & sim::PlayerFlag::Sliding) != 0;

    // Only horizontal speed feeds the field of view: vel (3, -10, 4) gives sqrt(9 + 16) = 5,
    // whatever the fall speed.
    fov = easeToward(fov, fovTarget(std::sqrt(own.vel.x * own.vel.x + own.vel.z * own.vel.z), sliding), 6.0f, dt);

    // The scope is dropped as soon as mayScope rejects the current state. It is then eased out
    // rather than cut.
    if (scoped && !mayScope(dead, alive, own.gun, own.reloadTicks, viewmodel.hidden)) scoped = false;
    scope = easeScope(scope, scoped, dt);
    viewmodel.scope = scope;

    int k = 0;
    // k is +1 for D, -1 for A and 0 when both or neither are held. Keys are read only with the
    // mouse captured or under autopilot; otherwise roll eases back toward rollGoal(0, sliding).
    if (mouseCaptured || options.autopilot) k = (IsKeyDown(KEY_D) ? 1 : 0) - (IsKeyDown(KEY_A) ? 1 : 0);
    roll = easeToward(roll, rollGoal(k, sliding), 8.0f, dt);

    const Vector3 shake = shakeNoise(heat, scope, clock);
    const float p = viewPitch(pitch, punch.x, shake.x);
    const float y = yaw + punch.y + shake.y;
    const Vector3 f = viewDirection(y, p);

    if (replaying) {
        replayCamera(dt);
        return;
    }
    if (dead) {
        const Vector3 body = ownRagdoll.pose().joints[2];
        viewPos = deathCameraStep(viewPos, body, f, dt);
        camera.position = viewPos;
        camera.target = body;
        camera.up = {0.0f, 1.0f, 0.0f};
        camera.fovy = 70.0f;
        return;
    }
    if (options.view) {
        camera = fixedViewCamera(options.viewPose);
        return;
    }

    // The feet are interpolated between the last two own states by the client's alpha, plus the
    // smoothed correction. With prev.x = 10, own.x = 12 and a = 0.25, x = 10.5 + correction.x.
    const float a = client->alpha;
    const sim::PlayerState& prev = client->ownPrev;
    const Vector3 feet = {prev.pos.x + (own.pos.x - prev.pos.x) * a + client->correction.x,
                          prev.pos.y + (own.pos.y - prev.pos.y) * a + client->correction.y,
                          prev.pos.z + (own.pos.z - prev.pos.z) * a + client->correction.z};
    // The crouch height is interpolated the same way, and the viewmodel's dip lowers the eye by up
    // to 0.05 per unit of dip.
    const float eyeHeight = prev.crouch + (own.crouch - prev.crouch) * a + 0.05f * viewmodel.dip;
    const Vector3 eye = {feet.x, feet.y + eyeHeight, feet.z};

    // Only other living slots are candidates. When none is chosen, control falls through to the
    // ordinary first-person camera below.
    if (options.spectate) {
        Vector3 positions[12];
        float yaws[12];
        int count = 0;
        for (int slot = 0; slot < 12; ++slot) {
            if (slot == client->myId) continue;
            sim::RemoteState r{};
            if (!client->remote(slot, &r) || !(r.flags & sim::PlayerFlag::Alive)) continue;
            positions[count] = {r.pos.x, r.pos.y, r.pos.z};
            yaws[count] = r.yaw;
            ++count;
        }
        const int best = nearestCandidate(positions, count, feet);
        if (best >= 0) {
            const Vector3 goal = spectatorGoal(positions[best], yaws[best]);
            // The position eases toward the goal axis by axis at rate 8, while the target snaps
            // straight to 1.3 above the followed player.
            camera.position.x = easeToward(camera.position.x, goal.x, 8.0f, dt);
            camera.position.y = easeToward(camera.position.y, goal.y, 8.0f, dt);
            camera.position.z = easeToward(camera.position.z, goal.z, 8.0f, dt);
            camera.target = {positions[best].x, positions[best].y + 1.3f, positions[best].z};
            camera.up = {0.0f, 1.0f, 0.0f};
            camera.fovy = 50.0f;
            return;
        }
    }

    // The eye is pulled back along the view by `dip`. viewPos records it so the death camera
    // starts from the last first-person position.
    camera.position = {eye.x - dip * f.x, eye.y - dip * f.y, eye.z - dip * f.z};
    camera.target = {camera.position.x + f.x, camera.position.y + f.y, camera.position.z + f.z};
    viewPos = camera.position;
    camera.up = rolledUp(f, roll + punch.z + rollKick + shake.z);
    camera.fovy = firstPersonFovy(fov, scope, fovKick);
}

}  // namespace game
