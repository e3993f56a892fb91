-- Asks for a new player's name; the new player becomes the current one.
-- A message under the field speaks of the name it was given for: once the
-- name changes the hint comes back.
local function Accept()
  -- Blanks typed before or after the name are not part of it.
  local name = string.match(GetLabel("playername") or "", "^%s*(.-)%s*$")
  if name == "" then
    SetLabel("hint", GetString("nameEmpty"))
    return
  end
  if IsNameInUse(name) then
    SetLabel("hint", GetString("nameInUse"))
    return
  end
  CreateNewUser(name)
  CloseWindow(true)
end

local function NameChanged()
  SetLabel("hint", GetString("newPlayerHint"))
end

MakeDialog {
  Bitmap { name = "panel", x = 272, y = 254, image = "images/ui/panel_small.png" },
  Title("newPlayerTitle", 272, 278, 480, GetString("newPlayerTitle")),
  Bitmap { name = "field", x = 322, y = 340, image = "images/ui/field.png" },
  TextEdit { name = "playername", x = 342, y = 351, w = 340, h = 32, length = 20, font = { kBodyFont, 24, kInk },
             onchange = NameChanged },
  Label("hint", 312, 392, 400, 26, GetString("newPlayerHint"), 18, kInk, kHAlignCenter),
  PlaqueButton("small", 322, 428, "ok", { name = "ok", default = true, command = Accept }),
  PlaqueButton("small", 532, 428, "cancel", { name = "cancel", close = true, cancel = true }),
}
SetFocus("playername")
