-- Spot the difference: two copies of one picture and six differences, each
-- a pair of layers "PCK-diff<n>a" and "PCK-diff<n>b". The counter is the
-- text "remainingDiffs"; the hint button marks one difference.
MakeDialog {
  -- The board's painted background is shown by the image window the
  -- game sits in. The game looks for its counter among that window's
  -- children as it starts: the counter comes first (below the picture).
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768,
    Label("remainingDiffs", 312, 598, 400, 40, "", 26, kGold, kHAlignCenter + kVAlignCenter, kTitleFont),
    SpotTheDiff { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                  levelName = "spotdiff", ACT1NextLev = "scripts/levels/memory.lua",
                  music = "audio/music/chapter3.ogg" },
  },
  Hints { name = "Hints", x = 0, y = 0, w = 1, h = 1 },
  Button { name = "hintButton", x = 890, y = 618, w = 110, h = 110, sound = kClickSound, rolloversound = kRolloverSound,
           graphics = { "gui/hint.png", "gui/hint_pressed.png", "gui/hint_over.png" },
           command = function() ShowHint() end },
  Title("title", 212, 50, 600, GetString("spotdiffTitle"), kCream),
  ShadowLabel("instructions", 112, 104, 760, 30, GetString("spotdiffHelp"), 20, kCream, kHAlignCenter),
  LevelMenuButton(),
}
