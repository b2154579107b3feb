/*
 * Tests in a fixed order: the entry is read for its name only after a missing choice and a lost
 * row are ruled out.
 */
#include "admin/Unreachable.h"

#include "base/Lang.h"
#include "base/TextNumbers.h"

std::optional<std::string> UnreachableText(const TWatchedController& controller) {
    if (!controller.Chosen())
        return Lang.GetLangAddF(TextChooseController);
    if (controller.Gone())
        return Lang.GetLangAddF(TextControllerGone);
    if (!controller.Link())
        return Lang.GetLangAddF(TextNotConnectedNothingSent) + " " + controller.Entry()->alias;
    return std::nullopt;
}
