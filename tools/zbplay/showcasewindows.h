#pragma once

// Window classes the engine test host adds to the window script for its
// showcase layouts: the engine draws sprites, particle effects, movies and
// models, but has no layout class for them (the game brings its own).
//
//   AnimatedSprite { anim = "<animation file>", timeline = "<name>", scale = n }
//   Particles { script = "fx/<name>.lua" }  -- the effect's origin is the window's centre
//   Video { moviename = "<movie>", size = ... }  -- TVideoWindow
//   Model3d { file = "<model file>", model = "<item>", animation = "<item>", span = n }

namespace zbplay {

// Registers "AnimatedSprite", "Particles", "Video" and "Model3d" with the
// window manager.
void RegisterShowcaseWindows();

} // namespace zbplay
