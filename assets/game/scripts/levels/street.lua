-- The lamplighter's workshop: the first hidden-object scene, with the
-- tutorial's pictures. Its level name is "street", the name the game's scene
-- class takes for the first level of a game: until that level has a saved
-- state, each scene starts the player's progress and collection afresh.
-- Run by the fade into the level's own modal window. The scene sits in a
-- picture window (which draws its painted background) so that its GUI and
-- timer come up beside it, under the level's screen; the title shows until
-- play begins.
MakeDialog {
  Bitmap { name = "sceneHolder", x = 0, y = 0, w = 1024, h = 768,
    COrvellaHOG {
      name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768,
      levelName = "street",
      ACT1NextLev = "scripts/levels/slider.lua",
      -- Every one of its objects is listed, the journal's hammer among them.
      randomObjectCount = 16,
      -- Leaving the workshop opens the journal's second page (the parlour's key).
      journalPageUnlock = 1,
      music = "audio/music/chapter1.ogg",
      GUI = "scripts/hiddenGUI.lua",
      time = 0, -- untimed: the player may take as long as they like
    },
  },
  -- Last, so that it is drawn over the scene.
  Text { name = "title", x = 262, y = 50, w = 500, h = 56, flags = kHAlignCenter + kVAlignCenter,
         font = { "fonts/title.mvec", 40, { 1.0, 0.95, 0.82, 1 } }, label = "#" .. GetString("streetTitle") },
}

-- The first scene teaches the controls: its pictures show one at a time.
if tutorialEnable then
  tutorialEnable()
end
