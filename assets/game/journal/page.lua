-- The layout every journal page shares: the open book, the chapter's title
-- and story on the left page, its tasks on the right one, one on each rule
-- of the paper. A task's text window is named after its string; the
-- journal strikes it through once the player has found its object.
kJournalHolder = "journalBook"
kJournalLastPage = 2

-- The newest unlocked page, kept within the pages the book has.
function JournalUnlockedPage()
  local file = GetJournalPage and GetJournalPage() or ""
  local page = tonumber(string.match(file, "(%d+)%.lua$")) or 0
  if page > kJournalLastPage then
    page = kJournalLastPage
  end
  return page
end

local kBookX, kBookY = 52, 64
-- The book's first rule lies 96 pixels below its top.
local kFirstRule, kRuleStep = kBookY + 96, 40
local kTaskX, kTaskWidth = 560, 360
-- Previous and Close share the left page's foot, Next the right page's.
local kButtonY, kPreviousX, kCloseX, kNextX = 614, 96, 310, 744

function JournalPage(page, titleKey, storyKey, tasks)
  local lines = {
    Label("journalTasksTitle", kTaskX, kFirstRule - 32, kTaskWidth, 34, GetString("journalTasksTitle"), 26,
          kInk, kHAlignCenter, kTitleFont),
  }
  for i, task in ipairs(tasks) do
    local y = kFirstRule + i * kRuleStep - 30
    -- At 16 points a task is no wider than the journal's strike line, one
    -- 18-point underscore per character, so a done task is struck end to end
    -- (the journal cuts the line where the text ends).
    lines[#lines + 1] = Label(task, kTaskX, y, kTaskWidth, 30, GetString(task), 16, kInk, 0)
  end
  -- The buttons lie on the book's last lines, clear of the task column and
  -- of the scene's word list showing below the book.
  local buttons = {
    PlaqueButton("small", kCloseX, kButtonY, "journalClose",
                 { name = "journalClose", default = true, cancel = true, command = function() PopModal(kJournalHolder) end }),
  }
  if page > 0 then
    buttons[#buttons + 1] = PlaqueButton("small", kPreviousX, kButtonY, "journalPrevious",
                                         { name = "journalPrevious", command = function() previousPage() end })
  end
  if page < JournalUnlockedPage() then
    buttons[#buttons + 1] = PlaqueButton("small", kNextX, kButtonY, "journalNext",
                                         { name = "journalNext", command = function() nextPage() end })
  end
  MakeDialog {
    Journal {
      name = "journal", x = 0, y = 0, w = 1024, h = 768,
      Window {
        name = "backgroundimage", x = 0, y = 0, w = 1024, h = 768,
        Bitmap { name = "book", x = kBookX, y = kBookY, image = "journal/book.png" },
        Label("journalTitle", 108, kFirstRule - 40, 360, 40, GetString(titleKey), 28, kInk, kHAlignCenter,
              kTitleFont),
        Label("journalStory", 118, kFirstRule + 10, 340, 440, GetString(storyKey), 21, kInk, 0),
        Group(lines),
      },
      Group(buttons),
    },
  }
end
