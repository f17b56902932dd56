// The pdfjoin module: libqpdf behind the table of export/PdfJoin.h. No
// exception leaves the module.
#include "export/PdfJoin.h"
#include "platform/foundation/Plugin.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

namespace {

bool join(const std::vector<std::string>& paths, const std::string& out, std::vector<std::string>* log) {
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper outPages(pdf);
        std::vector<std::unique_ptr<QPDF>> inputs;  // their streams are read while writing
        for (const auto& input : paths) {
            auto in = std::make_unique<QPDF>();
            in->setSuppressWarnings(true);
            try {
                in->processFile(input.c_str());
                in->pushInheritedAttributesToPage();
                for (auto& page : QPDFPageDocumentHelper(*in).getAllPages()) outPages.addPage(page, false);
            } catch (const std::exception& e) {
                log->push_back("PDF join skips " + input + ": " + e.what());
                continue;
            }
            inputs.push_back(std::move(in));
        }
        QPDFWriter writer(pdf, out.c_str());
        writer.setDecodeLevel(qpdf_dl_none);  // page contents and images stay as written
        writer.write();
        return true;
    } catch (const std::exception& e) {
        log->push_back(std::string("PDF join failed: ") + e.what());
        return false;
    }
}

const pdfjoin::Table kTable{join};

}  // namespace

LUMADOC_PLUGIN_ENTRY(pdfjoin, kTable)
