-- What the showcase screen needs, requested ahead of use; the icons form one
-- atlas group.
list = {
  'images/',
  'sound/',
  AsAtlas { name = 'icons', 'atlas/' },
}
