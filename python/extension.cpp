// tarnvik._tarnvik: the filter module loaded beside this extension (or from TARNVIK_MODULE, or
// where the packages put it), and arrays recoloured through it with the GIL released.
// tarnvik/__init__.py checks the arguments and names what is wrong; this file checks again only
// what would corrupt memory.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>

#include "filter_module.h"
#include "row_limits.h"
#include "strided_recolour.h"

namespace py = pybind11;
using namespace tarnvik;

namespace {

struct LoadedModule {
    std::string path, error;
    python::Engines* engines = nullptr;  // kept to the end of the process, with its threads
};

const LoadedModule& Module()
{
    static std::once_flag once;
    static LoadedModule loaded;
    std::call_once(once, [] {
        std::unique_ptr<kit::FilterModule> module =
            kit::LoadModuleBeside(reinterpret_cast<const void*>(&Module), loaded.error, {"", TARNVIK_SYSTEM_MODULE_PLACE},
                                  &loaded.path);
        // A module that makes no object is as unusable as one that does not load.
        if (module && !module->Create())
            loaded.error = loaded.path + ": CreateInstance gave no filter object";
        else if (module)
            loaded.engines = new python::Engines(std::move(module));
    });
    return loaded;
}

python::Engines& Engines()
{
    const LoadedModule& loaded = Module();
    if (loaded.engines == nullptr)
        throw py::import_error(loaded.error);
    return *loaded.engines;
}

// uint8 whatever else the dtype carries (metadata, a byte order, which one byte has not).
bool OfBytes(const py::array& array) { return array.dtype().kind() == 'u' && array.dtype().itemsize() == 1; }

python::StridedPixels Pixels(const py::array& array, uint8_t* data)
{
    const ptrdiff_t channel = array.ndim() == 3 ? array.strides(2) : 0;
    return {data, array.strides(0), array.strides(1), channel};
}

// Recolours `source` into `destination` (the same array, or one not overlapping it), both uint8
// of the same shape, whose last axis `layout` describes.
void RecolourInto(const py::array& source, py::array& destination, int layout, unsigned threads)
{
    if (layout < int(kit::PixelLayout::kGrey) || layout > int(kit::PixelLayout::kBgra))
        throw py::value_error("no such layout");
    const kit::PixelLayout pixels = static_cast<kit::PixelLayout>(layout);
    const int channels = kit::BytesPerPixel(pixels);
    const bool fits = source.ndim() == destination.ndim() && (source.ndim() == 2 ? channels == 1 : source.ndim() == 3) &&
                      (source.ndim() == 2 || (source.shape(2) == channels && destination.shape(2) == channels)) &&
                      source.shape(0) == destination.shape(0) && source.shape(1) == destination.shape(1) &&
                      OfBytes(source) && OfBytes(destination) &&
                      destination.writeable() && uint64_t(source.shape(1)) <= kit::kMaxWidth &&
                      uint64_t(source.shape(0)) <= kit::kMaxHeight &&
                      uint64_t(source.shape(0)) * uint64_t(source.shape(1)) <= kit::kMaxPixels;
    if (!fits)
        throw py::value_error("arrays that do not match their layout");
    python::Engines& engines = Engines();
    const python::StridedPixels in = Pixels(source, static_cast<uint8_t*>(const_cast<void*>(source.data())));
    const python::StridedPixels out = Pixels(destination, static_cast<uint8_t*>(destination.mutable_data()));
    std::string error;
    // Not py::gil_scoped_release: a daemon thread that takes the GIL back while the interpreter
    // exits is ended by a forced unwind, which must not start inside a destructor.
    PyThreadState* const state = PyEval_SaveThread();
    const bool done = engines.Recolour(in, out, pixels, int(source.shape(1)), int(source.shape(0)), threads, error);
    PyEval_RestoreThread(state);
    if (!done) {
        // Memory or filter objects ran short, before any pixel was written.
        PyErr_SetString(PyExc_MemoryError, error.c_str());
        throw py::error_already_set();
    }
}

py::dict ModuleInfo()
{
    python::Engines& engines = Engines();
    std::unique_ptr<kit::FilterObject> filter = engines.CreateFilter();
    if (!filter)
        throw std::runtime_error(Module().path + ": CreateInstance gave no filter object");
    const uint32_t id = filter->Id();
    const char text[5] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 0};
    py::list ids;
    const char* entry = filter->IdList();
    if (entry == nullptr)
        throw std::runtime_error(Module().path + ": the filter object gave no id list");
    ids.append(std::string(entry, 4));
    for (const char* next = filter->NextIdInList(entry); next != nullptr; next = filter->NextIdInList(next + 1))
        ids.append(std::string(next + 1, 4));
    py::dict info;
    info["path"] = Module().path;
    info["filter_id"] = std::string(text);
    info["filter_id_value"] = id;
    info["id_list"] = ids;
    return info;
}

} // namespace

PYBIND11_MODULE(_tarnvik, m)
{
    m.doc() = "The Tarnvik filter module, loaded beside this extension or from TARNVIK_MODULE";
    // The arrays as they are, never converted: a converted `destination` would be a copy.
    m.def("recolour_into", &RecolourInto, py::arg("source").noconvert(), py::arg("destination").noconvert(),
          py::arg("layout"), py::arg("threads"));
    m.def("module_info", &ModuleInfo);
    // The row layout's limits, which recolour() checks and names.
    m.attr("MAX_WIDTH") = kit::kMaxWidth;
    m.attr("MAX_HEIGHT") = kit::kMaxHeight;
    m.attr("MAX_PIXELS") = kit::kMaxPixels;
    m.attr("GREY") = int(kit::PixelLayout::kGrey);
    m.attr("GREY_ALPHA") = int(kit::PixelLayout::kGreyAlpha);
    m.attr("RGB") = int(kit::PixelLayout::kRgb);
    m.attr("RGBA") = int(kit::PixelLayout::kRgba);
    m.attr("BGR") = int(kit::PixelLayout::kBgr);
    m.attr("BGRA") = int(kit::PixelLayout::kBgra);
}
