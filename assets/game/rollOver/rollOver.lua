-- The name of the inventory item under the pointer, shown above the bar;
-- the program places the window so that the text is centred on the item.
MakeDialog {
  Text { name = "rolloverTxt", x = 0, y = 0, w = 600, h = 32, flags = kVAlignCenter,
         font = { kBodyFont, 20, kCream }, label = "#" },
}
