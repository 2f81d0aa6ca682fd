// The page's main thread: hands the chosen file to the worker, shows what comes back (before,
// progress, after), the split slider and the downloads. No pixel work happens here, so the page
// stays responsive whatever the image's size.
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const $ = (id) => document.getElementById(id);
const before = $('before'), after = $('after'), progress = $('progress'), status = $('status');
const savePng = $('save-png'), saveJpeg = $('save-jpeg'), quality = $('quality'), view = $('view');

let doneText = '';  // the status once the image is recoloured, shown again after a save
let opened = null;  // the file shown, opened again when the sRGB switch changes

function setState(state, text) {
  document.body.dataset.state = state;
  status.value = text;
}

function show(canvas, bitmap) {
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.getContext('bitmaprenderer').transferFromImageBitmap(bitmap);
}

function open(file) {
  if (!file) return;
  savePng.disabled = saveJpeg.disabled = true;
  progress.value = 0;
  opened = file;
  setState('working', `Opening ${file.name}…`);
  worker.postMessage({ type: 'open', file, srgb: $('srgb').checked });
}

const handlers = {
  before({ bitmap, name, width, height }) {
    show(before, bitmap);
    setState('working', `Recolouring ${name} (${width} × ${height})…`);
  },
  progress({ fraction }) {
    progress.value = fraction;
  },
  after({ bitmap, name, width, height, milliseconds, path, conversion }) {
    show(after, bitmap);  // the bitmap is empty afterwards: its pixels are the canvas's
    progress.value = 1;
    savePng.disabled = saveJpeg.disabled = false;
    document.body.dataset.milliseconds = String(milliseconds);
    const scaled = after.width < width ? ` Shown at ${after.width} × ${after.height}; saved files are full size.` : '';
    const converted = conversion ? ` ${conversion[0].toUpperCase()}${conversion.slice(1)} first.` : '';
    doneText = `${name}: ${width} × ${height} recoloured in ${Math.round(milliseconds)} ms (${path}).${converted}${scaled}`;
    setState('done', doneText);
  },
  saved({ blob, name }) {
    if (document.body.dataset.state === 'done') status.value = doneText;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
  },
  error({ message }) {
    setState('error', `Could not recolour this image: ${message}`);
  },
};
worker.onmessage = ({ data }) => handlers[data.type](data);
worker.onerror = (event) => setState('error', `The worker failed: ${event.message}`);

$('file').addEventListener('change', (event) => open(event.target.files[0]));
$('srgb').addEventListener('change', () => open(opened));
view.addEventListener('dragover', (event) => {
  event.preventDefault();
  view.classList.add('dragging');
});
view.addEventListener('dragleave', () => view.classList.remove('dragging'));
view.addEventListener('drop', (event) => {
  event.preventDefault();
  view.classList.remove('dragging');
  open(event.dataTransfer.files[0]);
});

$('split').addEventListener('input', (event) => {
  after.style.clipPath = `inset(0 0 0 ${event.target.value}%)`;
  $('divider').style.left = `${event.target.value}%`;
});

// Writing a large PNG takes seconds: the status says so until the file is offered.
function save(format, quality) {
  status.value = `Writing the ${format === 'image/png' ? 'PNG' : 'JPEG'}…`;
  worker.postMessage({ type: 'save', format, quality });
}
savePng.addEventListener('click', () => save('image/png'));
saveJpeg.addEventListener('click', () => save('image/jpeg', Math.min(100, Math.max(1, Number(quality.value) || 92)) / 100));
