/*
 * Turns layout JSON into a view tree. UINib::parse parses the text with a nesting limit, then
 * Builder::build walks each view object depth first: it looks up the class's factory, hands it a
 * JSONCoder over that object, checks the coder's first fault, records outlet and action, then
 * builds the subviews. Any fault throws LayoutFault, which parse turns into the `fault` text and
 * an empty result. UINib::load reads the file from a bundle and, on any fault, prints it and falls
 * back to a bare root view.
 */
#include "platform/UIKit/UINib.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Print.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/UIViewRegistry.h"

namespace platform {

namespace {

using json = nlohmann::json;

// The JSON nesting that kMaxDepth views need: a view object and its "subviews" array per level,
// plus the arrays of the attributes.
constexpr int kMaxJsonDepth = 2 * (UINib::kMaxDepth + 1) + 2;
// readFile refuses larger files (4 MiB) before reading any of their bytes.
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

// Thrown anywhere while parsing or building; the first one thrown ends the whole layout and its
// text becomes `fault`.
struct LayoutFault {
    std::string message;
};

// Keys read by Builder rather than by a class initialiser, so fault() never counts them as
// unknown.
const std::set<std::string> kStructureKeys = {"class", "subviews", "outlet", "action"};

// Gives the whole file, or nothing when its size cannot be read or exceeds kMaxFileBytes, or the
// stream fails.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    // A stream that could not be opened is neither good nor at its end, so it gives nothing rather
    // than an empty byte vector.
    if (!file.good() && !file.eof()) return std::nullopt;
    return bytes;
}

// The attributes of one view object; records the first fault and the keys asked for.
class JSONCoder : public NSCoder {
  public:
    // Keeps a reference to `object`, so the coder must not outlive the JSON document it reads.
    JSONCoder(const json& object, std::string className, const Bundle* bundle)
        : object_(object), className_(std::move(className)), bundle_(bundle) {}

    const std::string& className() const override { return className_; }
    bool containsValue(const std::string& key) const override { return object_.contains(key); }

    // Each decoder follows one rule: an absent key gives nothing without a fault, while a present
    // key of the wrong kind records a fault and also gives nothing, so the initialiser keeps its
    // default and the layout is rejected afterwards.
    std::optional<bool> decodeBool(const std::string& key) override {
        const json* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) return fail(key, "is not true or false");
        return value->get<bool>();
    }

    std::optional<double> decodeDouble(const std::string& key, double minimum,
                                       double maximum) override {
        const json* value = find(key);
        if (!value) return std::nullopt;
        auto number = numberIn(*value, minimum, maximum);
        if (!number) {
            return fail(key, "is not a number from " + format(minimum) + " to " + format(maximum));
        }
        return number;
    }

    std::optional<std::string> decodeString(const std::string& key) override {
        const json* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) return fail(key, "is not a string");
        return value->get<std::string>();
    }

    std::optional<CGRect> decodeRect(const std::string& key) override {
        const json* value = find(key);
        if (!value) return std::nullopt;
        auto numbers = numbers_(*value, 4, 4, -1e9, 1e9);
        // Position may be negative, size may not, and each number lies within ±1e9: [10, -5, 0,
        // 20] passes, [0, 0, -1, 20] fails.
        if (!numbers || (*numbers)[2] < 0 || (*numbers)[3] < 0) {
            return fail(key, "is not [x, y, width, height] with a size of at least zero");
        }
        auto& n = *numbers;
        return CGRect{n[0], n[1], n[2], n[3]};
    }

    std::optional<UIColor> decodeColor(const std::string& key) override {
        const json* value = find(key);
        if (!value) return std::nullopt;
        auto numbers = numbers_(*value, 3, 4, 0, 1);
        if (!numbers)
            return fail(key,
                        "is not [red, green, blue] or [red, green, blue, alpha] within 0 ... 1");
        auto& n = *numbers;
        return UIColor(n[0], n[1], n[2], n.size() == 4 ? n[3] : 1);
    }

    std::shared_ptr<UIImage> decodeImage(const std::string& key) override {
        auto name = decodeString(key);
        if (!name) return nullptr;
        auto path = bundle_ ? bundle_->pathForResource(*name, "png") : std::nullopt;
        auto bytes = path ? readFile(*path) : std::nullopt;
        std::string reason = "cannot be read";
        auto bitmap = bytes ? PNGDecoder::decode(*bytes, reason) : nullptr;
        // A missing bundle is reported like a missing file; a file that exists but cannot be read
        // or decoded is reported with `reason`. Either way the view gets no image.
        if (!path) {
            fail(key, "names no PNG file of the bundle: '" + *name + "'");
        } else if (!bitmap) {
            fail(key, "names '" + *name + ".png', which " + reason);
        }
        return bitmap ? UIImage::make(std::move(bitmap)) : nullptr;
    }

    void failWithError(const std::string& fault) override {
        // Only the first fault is kept, so the message names the earliest bad attribute.
        if (fault_.empty()) fault_ = fault;
    }

    // The first fault, including attributes that no initialiser asked for.
    std::string fault() const {
        if (!fault_.empty()) return fault_;
        // Unknown keys can only be found after the initialiser has run, because asked_ is filled
        // by its lookups; a misspelt key such as "colour" fails here.
        for (auto& [key, value] : object_.items()) {
            if (!asked_.count(key) && !kStructureKeys.count(key)) {
                return "unknown attribute '" + key + "' for " + className_;
            }
        }
        return {};
    }

  private:
    // Every lookup, found or not, marks the key as asked, which is how fault() tells known
    // attributes from unknown ones.
    const json* find(const std::string& key) {
        asked_.insert(key);
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    std::nullopt_t fail(const std::string& key, const std::string& what) {
        failWithError("'" + key + "' " + what);
        return std::nullopt;
    }

    // to_string gives six decimals; trailing zeros and then a bare point are cut, so 1000.000000
    // becomes "1000" and 0.500000 becomes "0.5".
    static std::string format(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }

    static std::optional<double> numberIn(const json& value, double minimum, double maximum) {
        if (!value.is_number()) return std::nullopt;
        double number = value.get<double>();
        if (!std::isfinite(number) || number < minimum || number > maximum) return std::nullopt;
        return number;
    }

    static std::optional<std::vector<double>> numbers_(const json& value, std::size_t fewest,
                                                       std::size_t most, double minimum,
                                                       double maximum) {
        // The array length must lie within fewest … most and every element must pass numberIn; one
        // bad element rejects the whole value.
        if (!value.is_array() || value.size() < fewest || value.size() > most) return std::nullopt;
        std::vector<double> numbers;
        for (const auto& element : value) {
            auto number = numberIn(element, minimum, maximum);
            if (!number) return std::nullopt;
            numbers.push_back(*number);
        }
        return numbers;
    }

    const json& object_;
    std::string className_;
    const Bundle* bundle_;
    std::set<std::string> asked_;
    std::string fault_;
};

class Builder {
  public:
    explicit Builder(const Bundle* bundle) : bundle_(bundle) {}

    // `where` is a path such as root/subviews/2/subviews/0 that prefixes every fault message.
    std::shared_ptr<UIView> build(const json& object, const std::string& where, int depth) {
        // Depth is 0 at the root, so kMaxDepth levels below it are allowed.
        if (depth > UINib::kMaxDepth) throw LayoutFault{where + ": views nest too deep"};
        if (!object.is_object()) throw LayoutFault{where + ": a view is not an object"};
        auto className = object.find("class");
        if (className == object.end() || !className->is_string()) {
            throw LayoutFault{where + ": a view has no class name"};
        }
        auto factory = UIViewRegistry::shared().factory(className->get<std::string>());
        if (!factory) {
            throw LayoutFault{where + ": unknown class '" + className->get<std::string>() + "'"};
        }
        JSONCoder coder(object, className->get<std::string>(), bundle_);
        auto view = factory(coder);
        // Faults are checked before the null result, so a rejected attribute is reported by name
        // rather than as a plain refusal.
        if (std::string fault = coder.fault(); !fault.empty())
            throw LayoutFault{where + ": " + fault};
        if (!view) throw LayoutFault{where + ": " + coder.className() + " refused its attributes"};
        // Connecting before building the subviews puts actions in document order, a parent before
        // its subviews.
        connect(object, view, where);
        if (auto subviews = object.find("subviews"); subviews != object.end()) {
            if (!subviews->is_array()) throw LayoutFault{where + ": 'subviews' is not a list"};
            for (std::size_t i = 0; i < subviews->size(); ++i) {
                std::string path = where + "/subviews/" + std::to_string(i);
                view->addSubview(build((*subviews)[i], path, depth + 1));
            }
        }
        return view;
    }

    UINib nib;

  private:
    void connect(const json& object, const std::shared_ptr<UIView>& view,
                 const std::string& where) {
        if (auto outlet = object.find("outlet"); outlet != object.end()) {
            if (!outlet->is_string() || outlet->get<std::string>().empty()) {
                throw LayoutFault{where + ": 'outlet' is not a name"};
            }
            // emplace never overwrites, so a second view with the same outlet name fails the
            // layout instead of replacing the first.
            if (!nib.outlets.emplace(outlet->get<std::string>(), view).second) {
                throw LayoutFault{where + ": outlet '" + outlet->get<std::string>() +
                                  "' is connected twice"};
            }
        }
        if (auto action = object.find("action"); action != object.end()) {
            // The class check comes first, so an 'action' on a label is reported as misplaced
            // whatever its value is.
            auto button = std::dynamic_pointer_cast<UIButton>(view);
            if (!button) throw LayoutFault{where + ": 'action' on a view that is not a button"};
            if (!action->is_string() || action->get<std::string>().empty()) {
                throw LayoutFault{where + ": 'action' is not a name"};
            }
            nib.actions.emplace_back(button, action->get<std::string>());
        }
    }

    const Bundle* bundle_;
};

}  // namespace

// A LayoutFault thrown by the parser callback passes out of json::parse into the first catch with
// its own message. `fault` is written only on failure.
std::optional<UINib> UINib::parse(std::string_view text, const Bundle* bundle, std::string& fault) {
    json document;
    try {
        // Refuse deep nesting while parsing, before it can cost anything.
        document = json::parse(text, [](int depth, json::parse_event_t, json&) {
            // kMaxJsonDepth is 2 * (32 + 1) + 2 = 68.
            if (depth > kMaxJsonDepth) throw LayoutFault{"nesting is too deep"};
            return true;
        });
        Builder builder(bundle);
        builder.nib.root = builder.build(document, "root", 0);
        return std::move(builder.nib);
    } catch (const LayoutFault& layoutFault) {
        fault = layoutFault.message;
    } catch (const json::exception& error) {
        fault = std::string("not valid JSON (") + error.what() + ")";
    }
    return std::nullopt;
}

// Faults are checked in the order bundle, path, read, parse, and only the first is printed; the
// printed name is the resolved path when one was found, otherwise <name>.json.
UINib UINib::load(const std::shared_ptr<Bundle>& bundle, const std::string& name) {
    std::string fault;
    std::string file = name + ".json";
    auto path = bundle ? bundle->pathForResource(name, "json") : std::nullopt;
    if (path) file = path->string();
    if (!bundle) {
        fault = "no bundle to load it from";
    } else if (!path) {
        fault = "no such file in " + bundle->bundlePath().string();
    } else if (auto bytes = readFile(*path); !bytes) {
        fault = "cannot be read";
    } else {
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (auto nib = parse(text, bundle.get(), fault)) return std::move(*nib);
    }
    print("Layout " + file + ": " + fault);
    // The fallback holds only a plain root view, so outlets and actions are empty and any outlet
    // lookup finds nothing.
    UINib empty;
    empty.root = std::make_shared<UIView>();
    return empty;
}

}  // namespace platform
