/*
 * Sets label and button text with pango on cairo, from a fontconfig configuration holding only the
 * two DejaVu files, so the fonts installed on the machine and its settings do not change the
 * pictures. The constructor builds the font map and context once; draw and measure both get their
 * layout from Fonts::layout, which reuses a cached PangoLayout for the same text and settings.
 * draw brings the context in line with the cairo context before taking the layout, then centres
 * the text vertically in its box. Nothing here locks the cache or the context.
 */
#include "platform/Rendering/TextPainter.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/Foundation/Print.h"

namespace platform {

struct TextPainter::Fonts {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    // Layouts kept from picture to picture: the same labels show in most pictures, and shaping
    // their text again each time would cost more than drawing it.
    std::map<std::string, PangoLayout*> layouts;
    // When the cache is full it is emptied whole rather than one entry at a time: the 257th
    // distinct layout drops all 256 and starts again.
    static constexpr std::size_t kMaxLayouts = 256;

    PangoLayout* layout(const ViewSnapshot::Text& text, CGFloat width);
};

namespace {

// Grey antialiasing, no hinting, unhinted metrics: glyphs sit where the outlines put them, so the
// pictures do not depend on the machine's font settings.
cairo_font_options_t* pinnedFontOptions() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    return options;
}

PangoAlignment pangoAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignment::center:
            return PANGO_ALIGN_CENTER;
        case NSTextAlignment::right:
            return PANGO_ALIGN_RIGHT;
        case NSTextAlignment::left:
        // Natural alignment is set as left.
        case NSTextAlignment::natural:
            break;
    }
    return PANGO_ALIGN_LEFT;
}

PangoLayout* makeLayout(PangoContext* context, const ViewSnapshot::Text& text, CGFloat width) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    // The family is always DejaVu Sans whatever the font names; the weight is only bold or normal.
    pango_font_description_set_family_static(font, "DejaVu Sans");
    pango_font_description_set_weight(
        font, text.font.weight == UIFont::Weight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size in pango units: 17 points become 17 * PANGO_SCALE, in the user units of the
    // transformation in force when drawing.
    pango_font_description_set_absolute_size(font, text.font.pointSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.text.c_str(), int(text.text.size()));
    // A width of zero or less gives -1, an unwrapped layout.
    pango_layout_set_width(layout, width > 0 ? int(width * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pangoAlignment(text.alignment));
    if (text.numberOfLines > 0) {
        // A negative height limits the layout to that many lines: 2 becomes -2, with an ellipsis
        // at the end of the second; 0 leaves the lines unlimited.
        pango_layout_set_height(layout, -text.numberOfLines);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    return layout;
}

}  // namespace

PangoLayout* TextPainter::Fonts::layout(const ViewSnapshot::Text& text, CGFloat width) {
    // The key is the text, then each setting's eight raw bytes after a NUL, so the same text at
    // another width or size gets a layout of its own.
    std::string key = text.text;
    for (double value : {text.font.pointSize, double(text.font.weight), width,
                         double(text.alignment), double(text.numberOfLines)}) {
        key.push_back('\0');
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    auto found = layouts.find(key);
    if (found != layouts.end()) return found->second;
    if (layouts.size() >= kMaxLayouts) {
        for (auto& [unused, layout] : layouts) g_object_unref(layout);
        layouts.clear();
    }
    return layouts[key] = makeLayout(context, text, width);
}

TextPainter::TextPainter() : fonts_(std::make_unique<Fonts>()) {
    // A configuration of its own, holding only the fonts added below.
    FcConfig* config = FcConfigCreate();
    for (const char* file : {kRegularFontFile, kBoldFontFile}) {
        // A font that is missing or cannot be added stops the program rather than letting pango
        // fall back to other fonts.
        if (!std::filesystem::exists(file) ||
            !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file))) {
            fatalError(std::string("Rendering: the font file ") + file +
                       " is missing (Debian package fonts-dejavu-core)");
        }
    }
    fonts_->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts_->fontMap), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    fonts_->context = pango_font_map_create_context(fonts_->fontMap);
    cairo_font_options_t* options = pinnedFontOptions();
    pango_cairo_context_set_font_options(fonts_->context, options);
    cairo_font_options_destroy(options);
    // Unrounded glyph positions keep the spacing the outlines give, in keeping with the unhinted
    // metrics.
    pango_context_set_round_glyph_positions(fonts_->context, FALSE);
}

TextPainter::~TextPainter() {
    for (auto& [unused, layout] : fonts_->layouts) g_object_unref(layout);
    g_object_unref(fonts_->context);
    // Breaks the font map's cycles with its cached fonts, which would otherwise keep it alive.
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(fonts_->fontMap));
    g_object_unref(fonts_->fontMap);
}

void TextPainter::draw(cairo_t* cr, const ViewSnapshot::Text& text, const CGRect& box) const {
    // Takes the font options and transformation of cr into the context before the layout is looked
    // up.
    pango_cairo_update_context(cr, fonts_->context);
    PangoLayout* layout = fonts_->layout(text, box.width());
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double height = double(logical.height) / PANGO_SCALE;
    cairo_save(cr);
    cairo_set_source_rgba(cr, text.color.red, text.color.green, text.color.blue, text.color.alpha);
    // Centred on the logical height: text 20 high in a box 44 high starts 12 below its top; text
    // taller than its box starts above it.
    cairo_move_to(cr, box.origin.x, box.origin.y + (box.height() - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

CGSize TextPainter::measure(const ViewSnapshot::Text& text, CGFloat width) const {
    // Shares the cache with draw, so a measured label is drawn later with the same layout.
    PangoLayout* layout = fonts_->layout(text, width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

}  // namespace platform
