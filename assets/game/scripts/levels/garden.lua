-- The garden: a clover locket among the flowers.
-- Run by the fade into the level's own modal window. The scene sits in a
-- picture window (which draws its painted background) so that its GUI and
-- timer come up beside it, under the level's screen; the title shows until
-- play begins.
MakeDialog {
  Bitmap { name = "sceneHolder", x = 0, y = 0, w = 1024, h = 768,
    COrvellaHOG {
      name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768,
      levelName = "garden",
      ACT1NextLev = "scripts/levels/pairs.lua",
      -- Every one of the fifteen hidden objects and the clover locket is listed.
      randomObjectCount = 16,
      music = "audio/music/chapter3.ogg",
      GUI = "scripts/hiddenGUI.lua",
      time = 0, -- untimed: the player may take as long as they like
    },
  },
  -- Last, so that it is drawn over the scene.
  Text { name = "title", x = 262, y = 50, w = 500, h = 56, flags = kHAlignCenter + kVAlignCenter,
         font = { "fonts/title.mvec", 40, { 1.0, 0.95, 0.82, 1 } }, label = "#" .. GetString("gardenTitle") },
}
