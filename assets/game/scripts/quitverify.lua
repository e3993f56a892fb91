-- Asks before the game closes: run by the close box and the menu's Quit
-- button (Escape there). Only one question is open at a time; Enter
-- answers Yes, Escape No.
if gQuitVerifyOpen then
  return
end
gQuitVerifyOpen = PushModal("quitVerify")
local function Answer(quit)
  return function()
    local name = gQuitVerifyOpen
    gQuitVerifyOpen = nil
    if quit then
      -- The screens above the menu close first, as the scene menu's way
      -- back does: a scene keeps what was found only when it is closed.
      QuitToMainMenu()
      PostMessage(CreateNamedMessage(kQuitNow, "quit"))
    else
      PopModal(name)
    end
  end
end
MakeDialog {
  Bitmap { name = "panel", x = 272, y = 254, image = "images/ui/panel_small.png" },
  Title("quitTitle", 272, 284, 480, GetString("quitTitle")),
  Label("quitText", 312, 344, 400, 40, GetString("quitText"), 22, kInk, kHAlignCenter + kVAlignCenter),
  PlaqueButton("small", 322, 412, "yes", { name = "yes", default = true, command = Answer(true) }),
  PlaqueButton("small", 532, 412, "no", { name = "no", cancel = true, command = Answer(false) }),
}
DoFitToChildren()
