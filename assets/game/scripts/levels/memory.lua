-- Keys and locks: four numbered keys ("PCK-key<n>") go onto their hidden
-- locks ("REQ-lock<n>", painted on the board) in number order; a wrong
-- drop sends every key back. "hilight" marks the lock a key is near.
MakeDialog {
  -- The board's painted background is shown by the image window the
  -- game sits in.
  Bitmap { name = "board", x = 0, y = 0, w = 1024, h = 768,
    MemoryGame { name = "miniGame", x = 0, y = 0, w = 1024, h = 768,
                 levelName = "memory", ACT1NextLev = "scripts/levels/tiles.lua",
                 music = "audio/music/chapter3.ogg",
                 -- The unlock animations are "find/memory/unlock<n>.xml": the
                 -- stem is joined, as it names no file by itself.
                 unlockAnim = "find/memory/" .. "unlock" },
  },
  Title("title", 212, 50, 600, GetString("memoryTitle"), kCream),
  ShadowLabel("instructions", 62, 80, 900, 30, GetString("memoryHelp"), 18, kCream, kHAlignCenter),
  LevelMenuButton(),
}
