#include "ecg/EKGPaper.h"

#include "ekgpaper/StripRenderer.h"

namespace EKG {

void EKGPaper::Draw(platform::DrawContext& ctx) {
    cairo_t* cr = ctx.cr;
    cairo_save(cr);
    // The renderer draws paper y down from its top-left corner.
    cairo_translate(cr, ctx.min.x, ctx.min.y + ctx.size.y);
    cairo_scale(cr, 1, -1);
    cairo_rectangle(cr, 0, 0, ctx.size.x, ctx.size.y);
    cairo_clip(cr);
    ekgpaper::DrawGrid(cr, ctx.size.x, ctx.size.y, unitsPerMm);
    for (float b : baselines) ekgpaper::DrawCalibration(cr, calibrationX, ctx.size.y - b, unitsPerMm);
    cairo_restore(cr);
}

} // namespace EKG
