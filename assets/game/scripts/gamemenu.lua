-- The scene's menu, opened from the panel's "Menu" plaque: back to the
-- scene, the options dialog, or the main menu (the level is kept as the
-- player's place to continue from). Enter and Escape both go back to the
-- scene. The level's play time and hint recharge stand still while this is
-- open.
PauseTimer()
-- The panel is sized to its title and plaques (the last one ends 40 pixels
-- above its foot) and stands in the middle of the screen.
local left, top = 212, 194
local column = 377
MakeDialog {
  Bitmap { name = "panel", x = left, y = top, image = "images/ui/panel_pause.png" },
  Title("gameMenuTitle", left, top + 30, 600, GetString("gameMenuTitle")),
  PlaqueButton("big", column, top + 120, "resume", { name = "resume", close = true, default = true, cancel = true }),
  PlaqueButton("big", column, top + 200, "options",
               { name = "menuOptions", command = function() DoModal("scripts/options.lua") end }),
  PlaqueButton("big", column, top + 280, "toMenu", { name = "toMenu", command = function() QuitToMainMenu() end }),
}
