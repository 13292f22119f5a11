// The GL 2.0 entry points are linked from Mesa's libGL directly; the
// prototypes must be asked for before gl.h is first included.
#define GL_GLEXT_PROTOTYPES 1
#include "viewer/sphere_program.h"

#include <GL/glext.h>
#include <cstdio>

#include <cmath>
#include <cstring>
#include <string>

#include "diag/message_output.h"

namespace {

// The vertex shader hands the model-space position to the fragment shader, which casts its ray
// from the eye through it, and passes the current colour on as gl_FrontColor for the fragment's
// mix.
const char kVertexShader[] = R"(#version 120
varying vec3 position;
void main() {
    position = gl_Vertex.xyz;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// The ray from the eye through the fragment meets the unit sphere where the
// picture is; the longitude is taken about the tile's centre, far from the
// branch cut of atan, so it is continuous across the tile and its
// derivatives choose the right mipmap level.
const char kFragmentShader[] = R"(#version 120
uniform sampler2D picture;
uniform vec3 eye;
uniform vec2 lonAxis;   // cos, sin of the tile's centre longitude
uniform vec2 lonRange;  // half the tile's span, 1 / its span
uniform vec2 latRange;  // its bottom latitude, 1 / its span
varying vec3 position;
void main() {
    vec3 ray = position - eye;
    float a = dot(ray, ray);
    float b = dot(eye, ray);
    float c = dot(eye, eye) - 1.0;
    float t = (-b + sqrt(max(b * b - a * c, 0.0))) / a;
    vec3 p = eye + t * ray;
    float along = dot(p.xz, lonAxis);
    float across = dot(p.xz, vec2(-lonAxis.y, lonAxis.x));
    float s = (atan(across, along) + lonRange.x) * lonRange.y;
    float u = (atan(p.y, length(p.xz)) - latRange.x) * latRange.y;
    vec4 texel = texture2D(picture, (gl_TextureMatrix[0] * vec4(s, u, 0.0, 1.0)).xy);
    gl_FragColor = vec4(mix(gl_Color.rgb, texel.rgb, texel.a), gl_Color.a);
}
)";

// Gives 0 on any failure, after tracing up to 1023 characters of the driver's log; a non-zero
// shader is the caller's to delete.
GLuint compile(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    if (!shader) return 0;
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        debugOutput('v', "Sphere shader refused: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Reads the leading major.minor of the driver's version string: "1.10" gives false, "1.20" or
// "4.60 ..." gives true; a null string or one without two numbers gives false.
bool haveGlsl120() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (!version) return false;
    int major = 0, minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 1 || (major == 1 && minor >= 20);
}

}  // namespace

SphereProgram::~SphereProgram() {
    if (program_) glDeleteProgram(program_);
}

// tried_ is set before any work, so a driver that refuses the program is asked only once; every
// later call just reports whether program_ was kept.
bool SphereProgram::ready() {
    if (tried_) return program_ != 0;
    tried_ = true;
    if (!haveGlsl120()) {
        debugOutput('v', "Sphere shader: the driver has no GLSL 1.20\n");
        return false;
    }
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    // Both shaders are compiled before either is checked, so both refusals reach the trace;
    // whichever did compile is deleted here.
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The program keeps what it needs; the shaders go with it.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // Deleting attached shaders only marks them, so the link status and log can still be read
    // after it.
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        debugOutput('v', "Sphere shader not linked: %s\n", log);
        glDeleteProgram(program);
        return false;
    }
    // Uniform locations are looked up once; a uniform the linker dropped gives -1, which the
    // glUniform calls in use and setTile then ignore.
    program_ = program;
    eye_ = glGetUniformLocation(program_, "eye");
    lonAxis_ = glGetUniformLocation(program_, "lonAxis");
    lonRange_ = glGetUniformLocation(program_, "lonRange");
    latRange_ = glGetUniformLocation(program_, "latRange");
    picture_ = glGetUniformLocation(program_, "picture");
    return true;
}

// Valid only after ready() returned true; the sampler reads unit 0, where each tile binds its
// texture before drawing.
void SphereProgram::use(const float eye[3]) {
    glUseProgram(program_);
    glUniform1i(picture_, 0);
    glUniform3f(eye_, eye[0], eye[1], eye[2]);
}

// Reciprocals are sent so the shader multiplies: a tile 0.2 radians wide sends 0.1 and 5, mapping
// longitudes -0.1..0.1 about the centre to s 0..1; cos and sin let it turn x-z into the tile's
// frame.
void SphereProgram::setTile(double centreLongitude, double halfSpan, double span, double bottom, double latitudeSpan) {
    glUniform2f(lonAxis_, static_cast<float>(std::cos(centreLongitude)), static_cast<float>(std::sin(centreLongitude)));
    glUniform2f(lonRange_, static_cast<float>(halfSpan), static_cast<float>(1.0 / span));
    glUniform2f(latRange_, static_cast<float>(bottom), static_cast<float>(1.0 / latitudeSpan));
}

// Static, as unbinding needs no program of its own.
void SphereProgram::stop() { glUseProgram(0); }
