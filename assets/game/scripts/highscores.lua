-- The ten best scores of this installation. The program fills the rows
-- through updateEntryDetails, once for the names and once for the scores.
local left, top = 212, 150
local kRows = 10

function updateEntryDetails(stem, count, values)
  local column = stem == "hiScoreName" and "name" or "score"
  local last = count < kRows and count or kRows
  for row = 1, last do
    -- A player's name shows as it was typed, cut with an ellipsis where
    -- its column ends.
    if column == "name" then
      SetNameLabel(column .. row, values[row] or "", "")
    else
      SetLabel(column .. row, EscapeMarkup(values[row] or ""))
    end
  end
end

local rows = {}
for row = 1, kRows do
  local y = top + 76 + (row - 1) * 42
  rows[#rows + 1] = Label("rank" .. row, left + 60, y, 50, 40, tostring(row) .. ".", 24, kGold,
                          kHAlignRight + kVAlignCenter)
  rows[#rows + 1] = Label("name" .. row, left + 130, y, 300, 40, "", 24, kCream, kVAlignCenter)
  rows[#rows + 1] = Label("score" .. row, left + 400, y, 140, 40, "", 24, kCream, kHAlignRight + kVAlignCenter)
end

MakeDialog {
  Bitmap { name = "shade", x = 72, y = 150, image = "images/ui/glass.png" },
  highScore {
    name = "highScores", x = 0, y = 0, w = 1024, h = 768,
    Title("hiscoreTitle", 112, top + 14, 800, GetString("hiscoreTitle"), kCream),
    Group(rows),
    PlaqueButton("small", 427, top + 510, "back", { name = "back", close = true, cancel = true, default = true }),
  },
}
entryValueSet("hiScoreName")
entryValueSet("hiScore")
