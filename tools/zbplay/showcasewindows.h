#pragma once

// Window classes the engine test host adds to the window script for its
// showcase layouts: the engine draws sprites, particle effects and movies,
// but has no layout class for them (the game brings its own).
//
//   AnimatedSprite { anim = "<animation file>", timeline = "<name>", scale = n }
//   Particles { script = "fx/<name>.lua" }  -- the effect's origin is the window's centre
//   Video { moviename = "<movie>", size = ... }  -- TVideoWindow

namespace zbplay {

// Registers "AnimatedSprite", "Particles" and "Video" with the window manager.
void RegisterShowcaseWindows();

} // namespace zbplay
