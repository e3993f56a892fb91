-- A tutorial step's sheet, naming the full-screen window the program makes
-- for it. The program fills "description". The sheet has no button: it
-- goes, with the step's picture, when the player does what it says, and the
-- scene is played around it meanwhile.
local left, top = 232, 380
MakeDialog {
  name = "tutorialDialogue",
  Bitmap { name = "tutorialPanel", x = left, y = top, image = "gui/tutorialDialogue.png" },
  Label("tutorialTitle", left + 30, top + 18, 500, 30, GetString("tutorialTitle"), 24, kInk,
        kHAlignCenter + kVAlignCenter, kTitleFont),
  Text { name = "description", x = left + 40, y = top + 56, w = 480, h = 120, flags = kHAlignCenter + kVAlignCenter,
         font = { kBodyFont, 20, kInk }, label = "#" },
}
