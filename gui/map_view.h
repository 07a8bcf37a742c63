// SPDX-License-Identifier: MIT
// The window's map of the network that the last run wrote.
#pragma once

#include "app/sketch_view.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <vector>

class QToolButton;

namespace hexmoor
{
// The network a run wrote, drawn from its sketch in British National Grid: north up, one scale
// both ways, lines coloured by kind in the kinds' order, one-way lines with arrows once a line is
// long enough on screen to carry one, marks on top, a legend. The wheel zooms about the cursor,
// + and - about the middle; dragging and the arrow keys pan; Home and the "Fit" button show the
// whole network. Until the user zooms or pans, a resized view shows the whole network again. The
// legend flows into more columns when the view is too low for one.
//
// A drawing is kept as an image and made again only when the view changes; a drag moves the kept
// image and draws anew when the button is released. Lines are found through a coarse grid of the
// sketch, thinned to the pixels they cover, and a line within one pixel is one dot.
class MapView final : public QWidget
{
    Q_OBJECT

public:
    explicit MapView(QWidget* Parent = nullptr);
    ~MapView() override;

    // Shows Sketch (null clears the view) and fits it into the view. Grid: the sketch's grid when
    // it was made elsewhere (off the window's thread: a national one takes a second); made here
    // when null.
    void SetSketch(std::shared_ptr<const TNetworkSketch> Sketch,
                   std::shared_ptr<const TSketchGrid> Grid = nullptr);
    const std::shared_ptr<const TNetworkSketch>& Sketch() const { return FSketch; }

    const TMapFrame& Frame() const { return FFrame; }
    // Shows the whole network, and keeps it whole as the view is resized until the user zooms or
    // pans.
    void Fit();
    bool FollowsFit() const { return FFollowsFit; }
    // Factor above 1 zooms in; the grid point under At stays there.
    void ZoomAbout(QPointF At, double Factor);
    void Pan(double DX, double DY);

    QSize sizeHint() const override { return {480, 360}; }
    // Where the legend is drawn at the view's size (empty without a sketch).
    QRect LegendBox() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Changed();
    void FitNow();
    void Render();
    struct TLegendEntry
    {
        QColor Colour;
        QString Name;
        bool Mark; // a mark rather than a line
    };
    // The legend's entries and how they are laid out at the view's size.
    struct TLegend
    {
        std::vector<TLegendEntry> Entries;
        int Row = 0; // height of an entry
        int TextWidth = 0;
        int ColumnWidth = 0;
        int PerColumn = 1;
        QRect Box;
    };
    TLegend Legend() const;
    void DrawLegend(class QPainter& Painter) const;

    std::shared_ptr<const TNetworkSketch> FSketch;
    std::shared_ptr<const TSketchGrid> FGrid; // refers to *FSketch
    TMapFrame FFrame;
    bool FFitPending = false; // fit when next drawn, once the view has its size
    bool FFollowsFit = true;  // refit on resize: the user has not zoomed or panned since the fit
    QImage FImage;            // the last drawing, of FFrame
    bool FImageCurrent = false;
    bool FDragging = false;
    QPoint FDragStart;
    QPoint FDragOffset; // how far the kept image has moved during the drag
    QToolButton* fitButton = nullptr;
};
} // namespace hexmoor
