/*
 * Renders a camera frame's pixel buffer to a bitmap image through Core Image.
 */
#include "lumora/Utilities/SampleBufferImage.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/Foundation/Print.h"

namespace lumora {

using namespace platform;

std::shared_ptr<UIImage> getImage(const CMSampleBuffer& sampleBuffer) {
    auto pixelBuffer = CMSampleBufferGetImageBuffer(sampleBuffer);
    if (!pixelBuffer) {
        print("Failed to get image buffer from sample buffer.");
        return nullptr;
    }
    CIImage image(pixelBuffer);
    // A new context is made per call; when rendering fails, the result is absent without a printed
    // line.
    CIContext context;
    auto cgImage = context.createCGImage(image, image.extent());
    if (!cgImage) return nullptr;
    return UIImage::make(cgImage, 1, UIImage::Orientation::right);
}

}  // namespace lumora
