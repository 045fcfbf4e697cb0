// Image descriptions as layouts write them ("file='a.png' source='l,t,r,b' corner='l,t,r,b'
// fade='n'" or a bare file name) and their drawing on a canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "dui/ui_base.h"
#include "dui/ui_canvas.h"

namespace DuiLib {

struct TImageDrawUI {
  CDuiString file;
  RECT source;         // image pixels; all 0 means the whole image
  RECT corner;         // image pixels kept unstretched at each edge
  RECT dest;           // control-relative layout pixels; all 0 means the whole rectangle
  int fade = 255;      // 0 transparent .. 255 opaque
  bool valid = false;  // false for an empty or unreadable description

  static TImageDrawUI Parse(const CDuiString& description);
};

// Large images drawn at another size (backgrounds, frames of an animation at a DPI that is not a
// multiple of theirs), scaled once and kept, so that a paint copies pixels instead of filtering
// the whole image again. The least recently drawn go first beyond a total size.
class ScaledImageCache {
 public:
  static constexpr size_t kMaxBytes = 32u << 20;

  ScaledImageCache() = default;
  ScaledImageCache(const ScaledImageCache&) = delete;
  ScaledImageCache& operator=(const ScaledImageCache&) = delete;

  // The images it was made from go away (a new skin) or nothing of them fits any more (a new DPI).
  void Clear();
  size_t Bytes() const { return bytes_; }
  size_t Count() const { return entries_.size(); }

 private:
  friend void draw_image(Canvas&, const Image&, const RECT&, const TImageDrawUI&, int,
                         ScaledImageCache*);
  struct Key {
    uintptr_t image;
    RECT source;
    RECT corner;
    int corner_scale;
    int width;
    int height;
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    std::unique_ptr<Image> image;
    std::list<Key>::iterator use;
  };
  const Image* Find(const Key& key);
  // Keeps image; answers it.
  const Image* Add(const Key& key, std::unique_ptr<Image> image);

  std::map<Key, Entry> entries_;
  std::list<Key> uses_;  // most recent first
  size_t bytes_ = 0;
};

// Draws part `source` of image into rect (device pixels) as a nine-slice: the corners keep their
// size multiplied by corner_scale (percent), edges and centre stretch. With a cache, large
// images are scaled once for each size they are drawn at.
void draw_image(Canvas& canvas, const Image& image, const RECT& rect, const TImageDrawUI& draw,
                int corner_scale, ScaledImageCache* cache = nullptr);

}  // namespace DuiLib
