// The web page around the program: the canvas scaled to fit, the loading
// bar, full screen, the on-screen keyboard for names, the offline copy.
'use strict';
(function () {
  var canvas = document.getElementById('canvas');
  var stage = document.getElementById('stage');
  var below = document.getElementById('below');
  var loading = document.getElementById('loading');
  var statusLine = document.getElementById('status');
  var bar = document.querySelector('#bar div');
  var keys = document.getElementById('keys');
  var FRAME_W = 640, FRAME_H = 480;

  // The frame in its own shape, as large as fits. Whole steps of device
  // pixels keep every pixel a square of one size; they are taken where the
  // largest whole step fills at least WHOLE_FILL of the largest fit each way.
  // Otherwise (a phone's small screen, where one step would leave the frame
  // tiny) the largest fit, its pixels still unblurred (image-rendering).
  var WHOLE_FILL = 0.75;
  function fit() {
    var full = document.fullscreenElement === stage;
    var ratio = window.devicePixelRatio || 1;
    // On a short, wide screen the line and the button stand beside the frame.
    var beside = !full && getComputedStyle(document.body).flexDirection === 'row';
    var aw = window.innerWidth - (beside ? below.offsetWidth : 0);
    var ah = window.innerHeight - (full || beside ? 0 : below.offsetHeight);
    var largest = Math.min(aw * ratio / FRAME_W, ah * ratio / FRAME_H);
    var whole = Math.floor(largest);
    var scale = whole >= 1 && whole >= WHOLE_FILL * largest ? whole : largest;
    var w = FRAME_W * scale / ratio, h = FRAME_H * scale / ratio;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    stage.style.width = full ? '' : w + 'px';
    stage.style.height = full ? '' : h + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  function setFullscreen(on) {
    if (on && !document.fullscreenElement && stage.requestFullscreen) {
      stage.requestFullscreen().catch(function () {});
    } else if (!on && document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    }
  }
  document.getElementById('full').addEventListener('click', function () {
    setFullscreen(!document.fullscreenElement);
    canvas.focus();
  });

  // Keys go to the game at once, and back to it after the button.
  canvas.focus();
  canvas.addEventListener('pointerdown', function () {
    if (!textInput) canvas.focus();
  });

  // Name entry: a hidden text field takes the focus, so that a device
  // without keys shows its keyboard; what it types goes to the program.
  var textInput = false;
  function showKeys(on) {
    textInput = on;
    if (on) {
      keys.value = '';
      keys.focus({ preventScroll: true });
    } else if (document.activeElement === keys) {
      canvas.focus();
    }
  }
  // Real keys reach the program through their key events, and the program
  // keeps their characters out of the field; what arrives here was typed on
  // an on-screen keyboard.
  function typed(text) {
    if (text && window.Module && Module.calledRun) {
      Module.ccall('media_web_text', null, ['string'], [text]);
    }
  }
  keys.addEventListener('input', function (e) {
    if (e.isComposing) return;
    if (e.inputType === 'deleteContentBackward') {
      if (window.Module && Module.calledRun) Module.ccall('media_web_key', null, ['number'], [0]);
    } else if (e.inputType === 'insertLineBreak') {
      if (window.Module && Module.calledRun) Module.ccall('media_web_key', null, ['number'], [1]);
    } else {
      typed(e.data);
    }
    keys.value = '';
  });
  keys.addEventListener('compositionend', function (e) {
    typed(e.data);
    keys.value = '';
  });
  canvas.addEventListener('touchend', function () {
    if (textInput) keys.focus({ preventScroll: true });
  });

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    // The program's log lines are notes, not page errors.
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) bar.style.width = (100 * m[1] / m[2]) + '%';
    },
    setFullscreen: setFullscreen,
    textInput: showKeys,
    onRuntimeInitialized: function () {
      loading.hidden = true;
      canvas.focus();
      window.zvStarted = performance.now();
    },
    onLoopEnd: function () {
      window.zvEnded = true;
      statusLine.textContent = 'Zorvex has ended. Reload the page to play again.';
      bar.parentNode.hidden = true;
      loading.hidden = false;
    },
  };
  window.addEventListener('error', function () {
    statusLine.textContent = 'Zorvex could not start in this browser.';
  });

  // A copy for playing offline, once loaded.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(function () {});
  }
})();
