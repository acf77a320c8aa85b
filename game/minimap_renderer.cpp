/*
 * Sets the zoom, then recomputes the pixels per tile and the tiles shown.
 */
#include "game/minimap_renderer.h"

void MinimapRenderer::setZoom(EZoom zoom) {
    zoom_ = zoom;
    pixpertile_ = pixelsPerTileForZoom(zoom);
    updateRenderingInfos();
}
