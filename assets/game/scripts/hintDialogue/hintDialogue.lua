-- The hint sheet over the scene, laid out in the full-screen window the
-- program makes for it and naming that window, so that closing the dialogue
-- takes all of it. The program fills "description" (a hint, a can't-use
-- remark, the warning against random clicks); the next click in the scene
-- closes it.
local left, top = 252, 430
MakeDialog {
  name = "hintDialogue",
  Bitmap { name = "hintPanel", x = left, y = top, image = "gui/hintDialogue.png" },
  Label("hintTitle", left + 30, top + 18, 460, 30, GetString("hintTitle"), 24, kInk, kHAlignCenter + kVAlignCenter,
        kTitleFont),
  Text { name = "description", x = left + 40, y = top + 52, w = 440, h = 76, flags = kHAlignCenter + kVAlignCenter,
         font = { kBodyFont, 20, kInk }, label = "#" },
}
