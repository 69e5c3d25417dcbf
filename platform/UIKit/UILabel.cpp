#include "platform/UIKit/UILabel.h"

#include "platform/UIKit/NSCoder.h"

namespace platform {

UILabel::UILabel(NSCoder& coder) : UIView(coder), text(coder.decodeString("text")) {}

}  // namespace platform
