-- The dialogue window: a parchment band across the bottom with the
-- speaker's portrait; its button, or Enter, moves on.
MakeDialog {
  Dialogue {
    name = "Dialogue", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "dialoguePanel", x = 112, y = 510, image = "images/ui/dialogue_panel.png" },
    Bitmap { name = "convMugShotImg", x = 122, y = 478, image = "conversation/character1.png" },
    Text { name = "convTxt", x = 330, y = 540, w = 550, h = 150, flags = kVAlignCenter,
           font = { kBodyFont, 22, kInk }, label = "#" },
    PlaqueButton("small", 720, 690, "next", { name = "dialogueNext", default = true, command = function() conversationAdvance() end }),
  },
}
