#include "platform/UIKit/UIImageView.h"

#include "platform/UIKit/NSCoder.h"

namespace platform {

UIImageView::UIImageView(NSCoder& coder) : UIView(coder), image(coder.decodeImage("image")) {}

}  // namespace platform
