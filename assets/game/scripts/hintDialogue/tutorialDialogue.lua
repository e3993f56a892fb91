-- A tutorial step's sheet, naming the full-screen window the program makes
-- for it. The program fills "description"; the button closes the sheet
-- through the panel's "hintDialogueclose".
local left, top = 232, 380
MakeDialog {
  name = "tutorialDialogue",
  Bitmap { name = "tutorialPanel", x = left, y = top, image = "gui/tutorialDialogue.png" },
  Label("tutorialTitle", left + 30, top + 18, 500, 30, GetString("tutorialTitle"), 24, kInk,
        kHAlignCenter + kVAlignCenter, kTitleFont),
  Text { name = "description", x = left + 40, y = top + 52, w = 480, h = 80, flags = kHAlignCenter + kVAlignCenter,
         font = { kBodyFont, 20, kInk }, label = "#" },
  Button {
    name = "tutorialOk", x = left + 219, y = top + 140, sound = kClickSound, rolloversound = kRolloverSound,
    default = true,
    command = function() hintDialogueclose() end,
    graphics = { "gui/button.png", "gui/button_pressed.png", "gui/button_over.png" },
    Text { name = "tutorialOkLabel", x = 0, y = 0, w = 122, h = 44, flags = kHAlignCenter + kVAlignCenter,
           font = { kBodyFont, 19, kCream }, label = "#" .. GetString("tutorialOk") },
  },
}
