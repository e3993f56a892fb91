-- The new-item pop-up: the item's picture and its description on a panel;
-- the program fills "image" and "description".
MakeDialog {
  Window {
    name = "inventoryPopUp", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "backgroundimage", x = 272, y = 194, image = "images/ui/panel_small.png" },
    Bitmap { name = "image", x = 312, y = 250, image = "images/ui/itemframe.png" },
    Text { name = "description", x = 440, y = 224, w = 290, h = 200, flags = kVAlignCenter,
           font = { kBodyFont, 22, kInk }, label = "#" },
  },
}
