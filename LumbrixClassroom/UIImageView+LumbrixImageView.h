#pragma once

namespace os {
class ImageView;
}

// The classroom's small pictures.
namespace UIImageViewLumbrixImageView {

// The bubble of the flower count in the input bar: "rcircle" at (37, 3), 12 x 12.
os::ImageView* initFlowerBubble();
// "goback", 20 x 20.
os::ImageView* initReturnImageView();

}  // namespace UIImageViewLumbrixImageView
