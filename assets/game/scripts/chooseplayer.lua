-- The player list: up to ten profiles as a radio group. The program calls
-- UpdatePlayerChoices with the current player, the count and the names.
local left, top = 212, 114
local kRows = 10
local kRowHeight = 40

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
    name = "button" .. i, type = kRadio, x = left + 110, y = top + 84 + i * kRowHeight, sound = kClickSound,
    graphics = { "images/ui/field.png", "images/ui/field_lit.png", "images/ui/field_lit.png",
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
  Bitmap { name = "shade", x = 112, y = 74, image = "images/ui/glass.png" },
  ChoosePlayerWindow {
    name = "choosePlayer", x = 0, y = 0, w = 1024, h = 768,
    Title("playerTitle", 112, top - 20, 800, GetString("playerTitle"), kCream),
    Group(rows),
    Label("playerNone", left + 100, top + 84, 400, 48, GetString("playerNone"), 22, kCream, kVAlignCenter),
    PlaqueButton("small", left + 10, top + 500, "playerNew", { name = "new", command = NewPlayer }),
    PlaqueButton("small", left + 215, top + 500, "playerDelete", { name = "delete", command = Delete }),
    PlaqueButton("small", left + 420, top + 500, "playerSelect", { name = "select", command = Select }),
    PlaqueButton("small", left + 420, top + 560, "cancel", { name = "cancel", close = true, cancel = true }),
  },
}
