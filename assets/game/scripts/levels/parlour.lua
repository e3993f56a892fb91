-- The parlour: two acts, the chest close-up, and the key that opens the way out.
-- Run by the fade into the level's own modal window. The scene sits in a
-- picture window (which draws its painted background) so that its GUI and
-- timer come up beside it, under the level's screen; the title shows until
-- play begins.
MakeDialog {
  Bitmap { name = "sceneHolder", x = 0, y = 0, w = 1024, h = 768,
    COrvellaHOG {
      name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768,
      levelName = "parlour",
      -- The first act is the chest's close-up with its list and the key; it
      -- gives way to the second in the same window, where the key opens the
      -- padlock on the garden gate and the gate leads on.
      ACT2NextLev = "scripts/levels/garden.lua",
      -- Every object in the chest is listed, the key among them.
      randomObjectCount = 16,
      -- Leaving the parlour opens the journal's third page (the garden's and attic's tasks).
      journalPageUnlock = 2,
      -- Where the gate leads.
      garden_gate = "scripts/levels/garden.lua",
      music = "audio/music/chapter2.ogg",
      GUI = "scripts/hiddenGUI.lua",
      time = 0, -- untimed: the player may take as long as they like
    },
  },
  -- Last, so that it is drawn over the scene.
  Text { name = "title", x = 262, y = 50, w = 500, h = 56, flags = kHAlignCenter + kVAlignCenter,
         font = { "fonts/title.mvec", 40, { 1.0, 0.95, 0.82, 1 } }, label = "#" .. GetString("parlourTitle") },
}
