/*
 * Reads a PDF back through qpdf and reduces it to plain values that tests can compare. readPdf
 * notes the document's flags, then runs each page's content stream through Placement, which yields
 * the name and matrix of every object drawn. Those names are looked up among the page's images to
 * add pixel size, filter and stored bytes, and the matrix becomes a rectangle in points. An
 * exception at any stage gives an empty result, never half-filled facts.
 */
#include "tests/export/PdfFacts.h"

// Has to stand ahead of the qpdf headers, which look at it while they are included.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>

namespace {

using Matrix = std::array<double, 6>;  // a b c d e f

// Order matters: scaling by 300 and then moving by 147.64 keeps the offset at 147.64, while the
// reverse would scale it to 44292.
Matrix multiply(const Matrix& m, const Matrix& n) {  // m then n
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

// Follows q, Q and cm through the content stream and records the matrix of each image drawn with Do.
struct Placement : QPDFObjectHandle::ParserCallbacks {
    std::vector<std::pair<std::string, Matrix>> drawn;
    // Starts with the identity and is never emptied, since Q pops only above one entry. back() is
    // therefore always valid.
    std::vector<Matrix> stack{{1, 0, 0, 1, 0, 0}};
    std::vector<QPDFObjectHandle> operands;
    // In a content stream operands come before their operator, so they are collected until one
    // arrives.
    void handleObject(QPDFObjectHandle obj) override {
        if (!obj.isOperator()) {
            operands.push_back(obj);
            return;
        }
        std::string op = obj.getOperatorValue();
        if (op == "q") stack.push_back(stack.back());
        else if (op == "Q" && stack.size() > 1) stack.pop_back();
        else if (op == "cm" && operands.size() == 6) {
            Matrix m;
            for (int i = 0; i < 6; ++i) m[i] = operands[i].getNumericValue();
            stack.back() = multiply(m, stack.back());
        } else if (op == "Do" && operands.size() == 1) {
            drawn.emplace_back(operands[0].getName(), stack.back());
        }
        // Cleared after operators that are not followed too, or their operands would spoil the
        // counts tested above.
        operands.clear();
    }
    void handleEOF() override {}
};

}  // namespace

std::optional<PdfFacts> readPdf(const std::string& path) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        PdfFacts facts;
        facts.hasInfo = pdf.getTrailer().hasKey("/Info");
        facts.hasOutline = pdf.getRoot().hasKey("/Outlines");
        facts.encrypted = pdf.isEncrypted();
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            PdfPage out;
            auto box = page.getMediaBox(false).getArrayAsRectangle();
            // A media box need not start at zero, so the size is a difference of edges.
            out.width = box.urx - box.llx;
            out.height = box.ury - box.lly;
            Placement placement;
            page.parseContents(&placement);
            auto images = page.getImages();
            for (auto& [name, matrix] : placement.drawn) {
                auto found = images.find(name);
                // Do also draws forms, which are not among the images and are skipped.
                if (found == images.end()) continue;
                auto dict = found->second.getDict();
                PdfImage image;
                auto filter = dict.getKey("/Filter");
                // A list of filters is reported as an empty string.
                image.filter = filter.isName() ? filter.getName() : "";
                image.width = dict.getKey("/Width").getIntValueAsInt();
                image.height = dict.getKey("/Height").getIntValueAsInt();
                // Raw data is left undecoded, so for /DCTDecode it is the JPEG file itself.
                auto raw = found->second.getRawStreamData();
                image.raw.assign(raw->getBuffer(), raw->getBuffer() + raw->getSize());
                // The unit square under the matrix.
                std::array<double, 4> xs, ys;
                // Taking the extremes of all four corners keeps w and h positive when the matrix
                // flips or turns the image.
                const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                for (int i = 0; i < 4; ++i) {
                    xs[i] = corners[i][0] * matrix[0] + corners[i][1] * matrix[2] + matrix[4];
                    ys[i] = corners[i][0] * matrix[1] + corners[i][1] * matrix[3] + matrix[5];
                }
                image.x = *std::min_element(xs.begin(), xs.end());
                image.y = *std::min_element(ys.begin(), ys.end());
                image.w = *std::max_element(xs.begin(), xs.end()) - image.x;
                image.h = *std::max_element(ys.begin(), ys.end()) - image.y;
                out.images.push_back(std::move(image));
            }
            facts.pages.push_back(std::move(out));
        }
        return facts;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
