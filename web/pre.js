// The program's own side of the web page, run inside zorvex.js before the
// program starts: the test hooks from the page's address, and the
// preference folder (the high scores) kept in the browser's storage.
Module.preRun = Module.preRun || [];

// SDL keeps the preference folder under /libsdl; the whole of it lives in
// IndexedDB. Syncs run one after another, never two at once.
var zvStoreQueue = Promise.resolve();
function zvStoreSync(populate) {
  zvStoreQueue = zvStoreQueue.then(function () {
    return new Promise(function (done) {
      FS.syncfs(populate, function (err) {
        if (err) console.warn('storage: ' + (err.message || err));
        done();
      });
    });
  });
  return zvStoreQueue;
}
// Two tabs of the page: each save tells the others, which read the stored
// folder again, so that their next save merges into what is stored now.
var zvChannel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel('zorvex-store') : null;
if (zvChannel) {
  zvChannel.onmessage = function () {
    zvStoreSync(true).then(function () { Module.storeReads = (Module.storeReads || 0) + 1; });
  };
}
Module.storedSaves = 0;  // saves written through so far
Module.storeSaved = function () {
  zvStoreSync(false).then(function () {
    Module.storedSaves++;
    if (zvChannel) zvChannel.postMessage('saved');
  });
};

Module.preRun.push(function () {
  // ?PORT_ROUND=2&PORT_TICKS=300&PORT_SHOT=/shot.ppm sets what the
  // program reads from its environment.
  var params = new URLSearchParams(location.search);
  ['PORT_SHOT', 'PORT_ROUND', 'PORT_TICKS', 'PORT_FIRE'].forEach(function (name) {
    if (params.has(name)) ENV[name] = params.get(name);
  });
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  // The stored scores are read before the program starts.
  addRunDependency('zorvex-store');
  zvStoreSync(true).then(function () { removeRunDependency('zorvex-store'); });
});
