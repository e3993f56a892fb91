-- The player list: up to ten profiles as a radio group. The program calls
-- UpdatePlayerChoices with the current player, the count and the names.
local left, top = 212, 150
local kRows = 10
local kRowHeight = 44

function UpdatePlayerChoices(current, count, names)
  for i = 0, kRows - 1 do
    local shown = i < #names
    SetWindowVisible("button" .. i, shown)
    SetLabel("name" .. i, shown and names[i + 1] or "")
    SetButtonToggleState("button" .. i, shown and i == current)
  end
  SetWindowVisible("playerNone", count == 0)
  SetWindowVisible("select", count > 0)
  SetWindowVisible("delete", count > 0)
end

local rows = { BeginGroup() }
for i = 0, kRows - 1 do
  rows[#rows + 1] = Button {
    name = "button" .. i, type = kRadio, x = left + 110, y = top + 68 + i * kRowHeight, sound = kClickSound,
    -- Off, on, off under the pointer, on under the pointer: only the chosen
    -- row is lit, so hovering never passes for choosing.
    graphics = { "images/ui/field.png", "images/ui/field_lit.png", "images/ui/field.png",
                 "images/ui/field_lit.png" },
    Text { name = "name" .. i, x = 20, y = 0, w = 340, h = 48, flags = kVAlignCenter,
           font = { kBodyFont, 22, kInk }, label = "#" },
  }
end

local function Select()
  SetCurrentUser(GetCurrentSelectedUser())
  CloseWindow()
end

local function NewPlayer()
  DoModal("scripts/newplayer.lua")
  SetPlayerChoices()
end

local function Delete()
  gDeleteName = GetSelectedPlayerName()
  if DoModal("scripts/deleteplayer.lua") == true then
    DeleteUser(GetCurrentSelectedUser())
    SetPlayerChoices()
  end
end

MakeDialog {
  Bitmap { name = "shade", x = 72, y = 150, image = "images/ui/glass.png" },
  ChoosePlayerWindow {
    name = "choosePlayer", x = 0, y = 0, w = 1024, h = 768,
    Title("playerTitle", 112, top + 10, 800, GetString("playerTitle"), kCream),
    Group(rows),
    Label("playerNone", left + 100, top + 68, 400, 48, GetString("playerNone"), 22, kCream, kVAlignCenter),
    PlaqueButton("small", 142, 680, "playerNew", { name = "new", command = NewPlayer }),
    PlaqueButton("small", 332, 680, "playerDelete", { name = "delete", command = Delete }),
    PlaqueButton("small", 522, 680, "playerSelect", { name = "select", default = true, command = Select }),
    PlaqueButton("small", 712, 680, "cancel", { name = "cancel", close = true, cancel = true }),
  },
}
