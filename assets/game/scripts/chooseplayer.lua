-- The player list: up to ten profiles as a radio group. The program calls
-- UpdatePlayerChoices with the current player, the count and the names.
-- New Player makes no eleventh. A store an older build filled past ten
-- keeps the rest: each deletion brings the next one into the list.
-- The glass grows with the list: its top holds the title and the first rows
-- beside the buttons, a band of glass is laid under each further row, and
-- its bottom edge follows the last one (images/ui/list_*.png).
local kWidth, kHeaderHeight, kRowHeight, kTopRows = 610, 62, 48, 5
local left, top = (1024 - kWidth) / 2, 150
local kRows = 10
local kTopHeight = kHeaderHeight + kTopRows * kRowHeight
-- The current player as last listed; it may lie past the list.
local listedCurrent = -1

function UpdatePlayerChoices(current, count, names)
  listedCurrent = current
  for i = 0, kRows - 1 do
    local shown = i < #names
    SetWindowVisible("button" .. i, shown)
    -- A name shows as it was typed, cut with an ellipsis where the row ends.
    if shown then SetNameLabel("name" .. i, names[i + 1], "") else SetLabel("name" .. i, "") end
    SetButtonToggleState("button" .. i, shown and i == current)
    if i >= kTopRows then SetWindowVisible("band" .. i, shown) end
  end
  local below = #names > kTopRows and #names - kTopRows or 0
  SetPosition("glassBottom", left, top + kTopHeight + below * kRowHeight)
  SetWindowVisible("playerNone", count == 0)
  SetWindowVisible("select", count > 0)
  SetWindowVisible("delete", count > 0)
  SetWindowVisible("playerMore", count > kRows)
end

local glass = { Bitmap { name = "glassTop", x = left, y = top, image = "images/ui/list_top.png" } }
for i = kTopRows, kRows - 1 do
  glass[#glass + 1] = Bitmap { name = "band" .. i, x = left, y = top + kHeaderHeight + i * kRowHeight,
                               image = "images/ui/list_row.png" }
end
glass[#glass + 1] = Bitmap { name = "glassBottom", x = left, y = top + kTopHeight, image = "images/ui/list_bottom.png" }

local rows = { BeginGroup() }
for i = 0, kRows - 1 do
  rows[#rows + 1] = Button {
    name = "button" .. i, type = kRadio, x = left + 20, y = top + kHeaderHeight + i * kRowHeight, sound = kClickSound,
    -- Off, on, off under the pointer, on under the pointer: only the chosen
    -- row is lit, so hovering never passes for choosing.
    graphics = { "images/ui/field.png", "images/ui/field_lit.png", "images/ui/field.png",
                 "images/ui/field_lit.png" },
    Text { name = "name" .. i, x = 20, y = 0, w = 340, h = 48, flags = kVAlignCenter,
           font = { kBodyFont, 22, kInk }, label = "#" },
  }
end

local function RowChosen()
  for i = 0, kRows - 1 do
    if GetButtonToggleState("button" .. i) then return true end
  end
  return false
end

local function Select()
  -- A current player past the list stays current until a row is chosen.
  if listedCurrent >= kRows and not RowChosen() then
    CloseWindow()
    return
  end
  SetCurrentUser(GetCurrentSelectedUser())
  CloseWindow()
end

local function NewPlayer()
  if GetNumUsers() >= kRows then
    DoModal("scripts/playerlimit.lua")
    return
  end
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

-- The buttons stand in a column beside the first rows.
local buttonX = left + kWidth - 190
local function ButtonY(n) return top + kHeaderHeight + n * 63 end

MakeDialog {
  Group(glass),
  ChoosePlayerWindow {
    name = "choosePlayer", x = 0, y = 0, w = 1024, h = 768,
    Title("playerTitle", left, top + 4, kWidth, GetString("playerTitle"), kCream),
    Group(rows),
    Label("playerNone", left + 30, top + kHeaderHeight, 360, 96, GetString("playerNone"), 22, kCream, kVAlignCenter),
    PlaqueButton("small", buttonX, ButtonY(0), "playerSelect", { name = "select", default = true, command = Select }),
    PlaqueButton("small", buttonX, ButtonY(1), "playerNew", { name = "new", command = NewPlayer }),
    PlaqueButton("small", buttonX, ButtonY(2), "playerDelete", { name = "delete", command = Delete }),
    PlaqueButton("small", buttonX, ButtonY(3), "cancel", { name = "cancel", close = true, cancel = true }),
    Label("playerMore", buttonX, ButtonY(4), 180, 150, GetString("playerMore"), 18, kCream),
  },
}
